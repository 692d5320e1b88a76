// vornswproc: runs the library's tone mapping on PGM, PNG and raw YUV frames.
// Every pixel goes through SWAlgoProcess; the tool adds file formats,
// sequences, pictures and exit codes.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "color.h"
#include "curve.h"
#include "exit_codes.h"
#include "file_util.h"
#include "image_io.h"
#include "log_relay.h"
#include "report.h"
#include "sequence.h"
#include "tone_request.h"

namespace VornTool {
namespace {

// PGM and PNG inputs are read whole; a raster can be at most kMaxPixels
// samples of up to 4 bytes, so anything beyond this cannot be a valid image.
constexpr uint64_t kMaxImageFileBytes = uint64_t{1} << 30;

const char* const kExitCodeHelp =
    "Exit codes:\n"
    "  0  success\n"
    "  1  the library returned SWResultFailed (output still written, as the library wrote it)\n"
    "  2  bad usage\n"
    "  3  bad or unreadable input (missing, truncated, malformed, or above the size limits)\n"
    "  4  output not written\n"
    "  5  the library rejected the request (SWResultInvalidArg); no output written";

struct FileOptions {
    std::string in;
    std::string out;
    std::string format;
    std::string size;
    int32_t stride = 0;
    int jobs = 0;
    bool quiet = false;
    bool inPlace = false;
    std::string reportDir;
};

struct CurveOptions {
    bool adaptive = false;
    double mean = 50.0;
    float gamma = 1.0f;
    float gain = 1.0f;
    bool csv = false;
    std::string plot;
    bool quiet = false;
};

int Complain(int code, const std::string& message) {
    std::fprintf(stderr, "vornswproc: %s\n", message.c_str());
    return code;
}

// "WxH" with decimal integers; a leading '-' is allowed when signed.
bool ParsePair(const std::string& text, bool allowSigned, int32_t* a, int32_t* b) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    auto parse = [allowSigned](const std::string& part, int32_t* value) {
        size_t i = 0;
        bool negative = false;
        if (allowSigned && !part.empty() && part[0] == '-') {
            negative = true;
            i = 1;
        }
        if (i >= part.size() || part.size() - i > 9) return false;
        int64_t v = 0;
        for (; i < part.size(); ++i) {
            if (part[i] < '0' || part[i] > '9') return false;
            v = v * 10 + (part[i] - '0');
        }
        *value = int32_t(negative ? -v : v);
        return true;
    };
    return parse(text.substr(0, x), a) && parse(text.substr(x + 1), b);
}

void AddFileOptions(CLI::App* command, FileOptions* options, bool withReport) {
    command->add_option("input", options->in, "input frame: PGM (P5), PNG, or raw with --format")
        ->required();
    command->add_option("output", options->out, "output file, same format as the input")
        ->required();
    command->add_option("--format", options->format,
                        "raw input format: y8, nv12, nv21 or i420 (PGM and PNG are recognised "
                        "by their contents)")
        ->check(CLI::IsMember({"y8", "nv12", "nv21", "i420"}));
    command->add_option("--size", options->size, "raw frame size WxH (required with --format)");
    command->add_option("--stride", options->stride,
                        "raw luma row pitch in bytes (default: the width)");
    command->add_option("--jobs", options->jobs,
                        "threads for multi-frame files (default: the machine's cores)")
        ->check(CLI::Range(1, 1024));
    command->add_flag("--quiet", options->quiet, "silence the library's log lines");
    command->add_flag("--in-place", options->inPlace,
                      "ask the library to map the plane over itself");
    if (withReport)
        command->add_option("--report", options->reportDir,
                            "write before/after, histograms and curve (SVG and PNG) into DIR");
    command->footer(kExitCodeHelp);
}

void PrintResult(Vorn::SWResult result) {
    std::printf("result: %s (%d)\n", ResultName(result), int(result));
    std::fflush(stdout);
}

int ExitFor(Vorn::SWResult result) {
    return result == Vorn::SWResultFailed ? kExitLibraryFailed : kExitOk;
}

int WriteReportOrComplain(const FileOptions& options, const ToneRequest& request,
                          const Image& before, const Image& after,
                          const std::vector<uint8_t>& lumaIn, const std::vector<uint8_t>& lumaOut,
                          LogRelay* log) {
    const ToneCurve curve = CurveOfMapping(request, lumaIn, lumaOut);
    log->DropPending();  // the ramp's lines restate the frame's
    std::string error;
    if (!WriteReport(options.reportDir, before, after, lumaIn, lumaOut, curve, &error))
        return Complain(kExitOutput, error);
    std::printf("report: %s\n", options.reportDir.c_str());
    return kExitOk;
}

int RunImage(const FileOptions& options, const ToneRequest& request, LogRelay* log) {
    std::vector<uint8_t> file;
    std::string error;
    if (!ReadWholeFile(options.in, kMaxImageFileBytes, &file, &error))
        return Complain(kExitBadInput, error);
    const FileKind kind = DetectFileKind(file.data(), file.size());
    if (kind == FileKind::Unknown)
        return Complain(kExitBadInput, options.in +
                                           ": neither PGM (P5) nor PNG; for a raw frame give "
                                           "--format and --size");
    Image image;
    const bool read = kind == FileKind::Pgm ? ReadPgm(file.data(), file.size(), &image, &error)
                                            : ReadPng(file.data(), file.size(), &image, &error);
    if (!read) return Complain(kExitBadInput, options.in + ": " + error);
    std::vector<uint8_t>().swap(file);

    std::vector<uint8_t> lumaIn, lumaOut;
    ExtractLuma(image, &lumaIn);
    lumaOut = lumaIn;
    uint8_t* source = request.inPlace ? lumaOut.data() : lumaIn.data();
    const Vorn::SWResult result =
        MapPlane(request, source, lumaOut.data(), image.width, image.height, image.width);
    log->PrintPending(stderr);
    PrintResult(result);
    if (result == Vorn::SWResultInvalidArg)
        return Complain(kExitRejected,
                        "the library rejected the request (SWResultInvalidArg); no output written");

    Image mapped = image;
    ApplyLuma(lumaOut, &mapped);
    std::vector<uint8_t> encoded;
    const bool encodedOk = kind == FileKind::Pgm ? EncodePgm(mapped, &encoded, &error)
                                                 : EncodePng(mapped, &encoded, &error);
    if (!encodedOk || !WriteFileAtomically(options.out, encoded, &error))
        return Complain(kExitOutput, error);
    if (!options.reportDir.empty()) {
        const int code =
            WriteReportOrComplain(options, request, image, mapped, lumaIn, lumaOut, log);
        if (code != kExitOk) return code;
    }
    return ExitFor(result);
}

Image GrayImage(int32_t width, int32_t height, const std::vector<uint8_t>& luma) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 1;
    image.pixels = luma;
    return image;
}

int RunRaw(const FileOptions& options, const ToneRequest& request, LogRelay* log) {
    RawFormat format = RawFormat::Y8;
    ParseRawFormat(options.format, &format);
    int32_t width = 0, height = 0;
    if (options.size.empty() || !ParsePair(options.size, false, &width, &height))
        return Complain(kExitUsage, "--format needs --size WxH (for example --size 1920x1080)");
    RawLayout layout;
    std::string error;
    if (!MakeRawLayout(format, width, height, options.stride, &layout, &error))
        return Complain(kExitUsage, error);

    SequenceJob job;
    job.inPath = options.in;
    job.outPath = options.out;
    job.layout = layout;
    job.request = request;
    const unsigned cores = std::thread::hardware_concurrency();
    job.jobs = options.jobs > 0 ? options.jobs : int(cores == 0 ? 1 : cores);
    job.progress = ::isatty(STDERR_FILENO) != 0;
    SequenceOutcome outcome = RunSequence(job, log);
    if (outcome.exitCode != kExitOk && outcome.exitCode != kExitLibraryFailed) {
        if (outcome.exitCode == kExitRejected) PrintResult(Vorn::SWResultInvalidArg);
        return Complain(outcome.exitCode, outcome.message);
    }
    if (outcome.hiddenLogLines > 0)
        std::fprintf(stderr, "vornswproc: %zu more library log lines from frames 2 to %llu not shown\n",
                     outcome.hiddenLogLines, static_cast<unsigned long long>(outcome.frames));
    std::printf("frames: %llu\n", static_cast<unsigned long long>(outcome.frames));
    if (outcome.failedFrames > 0)
        std::printf("frames with SWResultFailed: %llu\n",
                    static_cast<unsigned long long>(outcome.failedFrames));
    PrintResult(outcome.result);
    if (!options.reportDir.empty()) {
        const int code = WriteReportOrComplain(
            options, request, GrayImage(width, height, outcome.firstLumaIn),
            GrayImage(width, height, outcome.firstLumaOut), outcome.firstLumaIn,
            outcome.firstLumaOut, log);
        if (code != kExitOk) return code;
    }
    return outcome.exitCode;
}

int RunFile(const FileOptions& options, const ToneRequest& request) {
    if (options.format.empty() && (!options.size.empty() || options.stride != 0))
        return Complain(kExitUsage, "--size and --stride apply to raw input: give --format too");
    LogRelay log(options.quiet);
    return options.format.empty() ? RunImage(options, request, &log)
                                  : RunRaw(options, request, &log);
}

int RunCurve(const CurveOptions& options, const ToneRequest& request) {
    LogRelay log(options.quiet);
    ToneCurve curve{};
    double used = 0.0;
    const Vorn::SWResult result = LibraryCurve(request, options.mean, &curve, &used);
    log.PrintPending(stderr);
    if (result == Vorn::SWResultInvalidArg) {
        PrintResult(result);
        return Complain(kExitRejected, "the library rejected the request (SWResultInvalidArg)");
    }
    if (request.kind == ToneKind::AdaptiveGtm &&
        !(options.mean >= kLowestCurveMean && options.mean <= kHighestCurveMean))
        std::fprintf(stderr, "vornswproc: mean %g cannot be reached by the ramp plane; used %.6f\n",
                     options.mean, used);
    if (options.csv) std::printf("input,output\n");
    for (int x = 0; x < 256; ++x)
        std::printf(options.csv ? "%d,%d\n" : "%3d %3d\n", x, int(curve[size_t(x)]));
    if (!options.plot.empty()) {
        std::string error;
        const std::string title =
            request.kind == ToneKind::AdaptiveGtm
                ? "adaptive GTM, mean " + std::to_string(used)
                : "fixed GTM, gamma " + std::to_string(request.gamma) + ", gain " +
                      std::to_string(request.gain);
        std::vector<uint8_t> svg;
        const std::string text = CurveSvg(curve, title);
        svg.assign(text.begin(), text.end());
        if (!WriteFileAtomically(options.plot, svg, &error)) return Complain(kExitOutput, error);
    }
    return ExitFor(result);
}

int Main(int argc, char** argv) {
    CLI::App app{"vornswproc: tone-maps the luma plane of frames with libvornswprocessalgo"};
    app.require_subcommand(1);
    app.footer(kExitCodeHelp);

    FileOptions gtmFiles;
    bool gtmAdaptive = false;
    float gtmGamma = 1.0f;
    float gtmGain = 1.0f;
    CLI::App* gtm = app.add_subcommand("gtm", "global tone mapping, adaptive or fixed");
    AddFileOptions(gtm, &gtmFiles, true);
    CLI::Option* adaptiveFlag =
        gtm->add_flag("--adaptive", gtmAdaptive, "derive gain and gamma from the frame's mean");
    CLI::Option* gammaOption = gtm->add_option("--gamma", gtmGamma, "fixed GTM gamma");
    CLI::Option* gainOption = gtm->add_option("--gain", gtmGain, "fixed GTM gain (default 1)");
    adaptiveFlag->excludes(gammaOption)->excludes(gainOption);

    FileOptions ltmFiles;
    ToneRequest ltmRequest;
    ltmRequest.kind = ToneKind::Ltm;
    std::string grid = "8x8";
    CLI::App* ltm = app.add_subcommand("ltm", "local tone mapping (validated, plane passed through)");
    AddFileOptions(ltm, &ltmFiles, false);
    ltm->add_option("--contrast", ltmRequest.contrast, "contrast factor (default 1)");
    ltm->add_option("--gray-point", ltmRequest.grayPoint, "normalized gray point (default 0.5)");
    ltm->add_option("--clip-limit", ltmRequest.clipLimit, "clip limit (default 2)");
    ltm->add_option("--grid", grid, "grid size XxY (default 8x8)");

    CurveOptions curveOptions;
    CLI::App* curve = app.add_subcommand("curve", "print the library's GTM tone curve");
    CLI::Option* curveAdaptive = curve->add_flag("--adaptive", curveOptions.adaptive,
                                                 "the adaptive curve for the mean given by --mean");
    CLI::Option* meanOption =
        curve->add_option("--mean", curveOptions.mean, "mean luma for --adaptive (default 50)");
    CLI::Option* curveGamma = curve->add_option("--gamma", curveOptions.gamma, "fixed GTM gamma");
    CLI::Option* curveGain = curve->add_option("--gain", curveOptions.gain, "fixed GTM gain (default 1)");
    curveAdaptive->excludes(curveGamma)->excludes(curveGain);
    meanOption->needs(curveAdaptive);
    curve->add_flag("--csv", curveOptions.csv, "print CSV (input,output) instead of two columns");
    curve->add_option("--plot", curveOptions.plot, "also draw the curve into FILE.svg");
    curve->add_flag("--quiet", curveOptions.quiet, "silence the library's log lines");
    curve->footer(kExitCodeHelp);

    // A word that is neither a command nor an option gets a plain message.
    const std::string command = argc > 1 ? argv[1] : "";
    if (!command.empty() && command[0] != '-' && command != "gtm" && command != "ltm" &&
        command != "curve")
        return Complain(kExitUsage, std::string("unknown command '") + argv[1] +
                                        "' (commands: gtm, ltm, curve; see --help)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        const size_t end = message.find('\n');
        if (end != std::string::npos) message.resize(end);
        return Complain(kExitUsage, message + " (see --help)");
    }

    RemoveTemporaryOnSignal();
    if (gtm->parsed()) {
        ToneRequest request;
        if (gtmAdaptive) {
            request.kind = ToneKind::AdaptiveGtm;
        } else if (gammaOption->count() > 0) {
            request.kind = ToneKind::FixedGtm;
            request.gamma = gtmGamma;
            request.gain = gtmGain;
        } else {
            return Complain(kExitUsage, "gtm needs --adaptive or --gamma G [--gain K]");
        }
        request.inPlace = gtmFiles.inPlace;
        return RunFile(gtmFiles, request);
    }
    if (ltm->parsed()) {
        if (!ParsePair(grid, true, &ltmRequest.gridX, &ltmRequest.gridY))
            return Complain(kExitUsage, "--grid needs XxY, for example 8x8, not '" + grid + "'");
        if (!ltmFiles.reportDir.empty())
            return Complain(kExitUsage, "--report applies to gtm");
        ltmRequest.inPlace = ltmFiles.inPlace;
        return RunFile(ltmFiles, ltmRequest);
    }
    ToneRequest request;
    if (curveOptions.adaptive) {
        request.kind = ToneKind::AdaptiveGtm;
    } else if (curveGamma->count() > 0) {
        request.kind = ToneKind::FixedGtm;
        request.gamma = curveOptions.gamma;
        request.gain = curveOptions.gain;
    } else {
        return Complain(kExitUsage, "curve needs --adaptive [--mean M] or --gamma G [--gain K]");
    }
    return RunCurve(curveOptions, request);
}

}  // namespace
}  // namespace VornTool

int main(int argc, char** argv) { return VornTool::Main(argc, argv); }
