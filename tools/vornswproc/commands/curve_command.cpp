#include "commands/curve_command.h"

#include <cstdio>
#include <vector>

#include "commands/console.h"
#include "commands/frame_luma.h"
#include "commands/library_outcome.h"
#include "commands/output_names.h"
#include "files/exit_codes.h"
#include "files/output_file.h"
#include "files/output_plan.h"
#include "pictures/report.h"
#include "tonemap/curve.h"
#include "tonemap/library_report.h"
#include "vorn/hostplatform.h"

namespace VornTool {
namespace {

// The library's curve for the request: for IN the one it applied to IN's
// first frame (the levels of the frame as it mapped them, the others for
// the frame's mean), else the one for --mean. *used is the mean the curve
// is for.
int CurveOf(const CurveOptions& options, const ToneRequest& request, ToneCurve* curve, double* used,
            LibraryReport* report, Vorn::SWResult* result, std::vector<VornHost::LogEntry>* lines) {
    if (!options.input.empty()) {
        FrameLuma frame;
        const int code = MapFirstFrame(options.input, options.raw, request, &frame);
        if (code != kExitOk) return code;
        {
            VornHost::ScopedThreadLogCapture ramp;  // its lines restate the frame's
            *curve = CurveOfMapping(request, frame.in, frame.out);
        }
        *used = frame.report.meanLuma;
        *report = frame.report;
        *result = frame.result;
        *lines = frame.lines;
        return kExitOk;
    }
    {
        VornHost::ScopedThreadLogCapture capture;
        *result = LibraryCurve(request, options.mean, curve, used);
        *lines = capture.Take();
    }
    *report = ParseLibraryReport(*lines);
    return kExitOk;
}

}  // namespace

int RunCurve(const CurveOptions& options, const ToneRequest& request) {
    std::string error;
    if (!CheckPlotName(options.plot, false, &error)) return Complain(kExitUsage, error);
    // The plot is checked and opened before anything is printed.
    OutputFile plot;
    if (!options.plot.empty()) {
        OutputPlan plan;
        plan.Output(options.plot, "--plot");
        const int code = plan.Check(&error);
        if (code != kExitOk) return Complain(code, error);
        if (!plot.Open(options.plot, &error)) return Complain(kExitOutput, error);
    }
    // The table goes to stdout; the tool's own lines go to stderr.
    Console console(VerbosityOf(options.quiet, options.verbose), true);
    ToneCurve curve{};
    double used = 0.0;
    std::vector<VornHost::LogEntry> lines;
    LibraryReport report;
    Vorn::SWResult result = Vorn::SWResultSuccess;
    const int code = CurveOf(options, request, &curve, &used, &report, &result, &lines);
    if (code != kExitOk) {
        plot.Abort();
        return code;
    }
    console.LibraryLines(lines);
    if (result == Vorn::SWResultInvalidArg) {
        console.Info(ResultLine(result));
        return Complain(kExitRejected, "the library rejected the request (SWResultInvalidArg)");
    }
    if (result == Vorn::SWResultFailed) ExplainFailedGamma(request, LastLibraryLine(lines));
    if (request.kind == ToneKind::AdaptiveGtm && options.input.empty() &&
        !(options.mean >= kLowestCurveMean && options.mean <= kHighestCurveMean)) {
        // A warning: the curve is not quite the one asked for.
        std::fprintf(stderr, "vornswproc: mean %g cannot be reached by the ramp plane; used %.6f\n",
                     options.mean, used);
    }
    bool identity = true;
    for (int x = 0; x < 256; ++x) identity = identity && curve[size_t(x)] == x;
    const std::string summary = SummaryLine("library", report, identity);
    if (!summary.empty()) console.Info(summary);
    if (options.csv) std::printf("input,output\n");
    for (int x = 0; x < 256; ++x)
        std::printf(options.csv ? "%d,%d\n" : "%3d %3d\n", x, int(curve[size_t(x)]));
    if (!options.plot.empty()) {
        const std::string title =
            request.kind == ToneKind::AdaptiveGtm
                ? "adaptive GTM, mean " + std::to_string(used) +
                      (options.input.empty() ? std::string()
                                             : ", gain " + std::to_string(report.gain) +
                                                   ", gamma " + std::to_string(report.gamma))
                : "fixed GTM, gamma " + std::to_string(request.gamma) + ", gain " +
                      std::to_string(request.gain);
        std::vector<uint8_t> bytes;
        if (!CurvePicture(curve, title, PictureFormatOf(options.plot), &bytes, &error))
            return Complain(kExitOutput, error);
        if (!plot.Write(bytes.data(), bytes.size(), &error) || !plot.Commit(&error))
            return Complain(kExitOutput, error);
    }
    return ExitFor(result);
}

}  // namespace VornTool
