#include "commands.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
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

namespace VornTool {
namespace {

// PGM and PNG inputs are read whole; a raster can be at most kMaxPixels
// samples of up to 4 bytes, so anything beyond this cannot be a valid image.
constexpr uint64_t kMaxImageFileBytes = uint64_t{1} << 30;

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

// ".pgm" or ".png" at the end of a path, in any case; Unknown otherwise.
FileKind KindOfExtension(const std::string& path) {
    if (path.size() < 4) return FileKind::Unknown;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".pgm") return FileKind::Pgm;
    if (ext == ".png") return FileKind::Png;
    return FileKind::Unknown;
}

Image GrayImage(int32_t width, int32_t height, const std::vector<uint8_t>& luma) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 1;
    image.pixels = luma;
    return image;
}

// The output takes the format its name gives (.pgm, .png), else the
// input's. A PGM of a colour input holds the mapped luma plane.
bool EncodeOutput(FileKind inputKind, const std::string& path, const Image& mapped,
                  const std::vector<uint8_t>& lumaOut, std::vector<uint8_t>* out,
                  std::string* error) {
    const FileKind named = KindOfExtension(path);
    const FileKind kind = named == FileKind::Unknown ? inputKind : named;
    if (kind == FileKind::Png) return EncodePng(mapped, out, error);
    if (mapped.channels == 1) return EncodePgm(mapped, out, error);
    return EncodePgm(GrayImage(mapped.width, mapped.height, lumaOut), out, error);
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
    if (!EncodeOutput(kind, options.out, mapped, lumaOut, &encoded, &error) ||
        !WriteFileAtomically(options.out, encoded, &error))
        return Complain(kExitOutput, error);
    if (!options.reportDir.empty()) {
        const int code =
            WriteReportOrComplain(options, request, image, mapped, lumaIn, lumaOut, log);
        if (code != kExitOk) return code;
    }
    return ExitFor(result);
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
    if (KindOfExtension(options.out) != FileKind::Unknown)
        return Complain(kExitUsage, "raw input is written raw, not as " + options.out);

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
        std::fprintf(stderr,
                     "vornswproc: %zu more library log lines from frames 2 to %llu not shown\n",
                     outcome.hiddenLogLines, static_cast<unsigned long long>(outcome.frames));
    std::printf("frames: %llu\n", static_cast<unsigned long long>(outcome.frames));
    if (outcome.failedFrames > 0)
        std::printf("frames with SWResultFailed: %llu\n",
                    static_cast<unsigned long long>(outcome.failedFrames));
    PrintResult(outcome.result);
    if (!options.reportDir.empty()) {
        const int code =
            WriteReportOrComplain(options, request, GrayImage(width, height, outcome.firstLumaIn),
                                  GrayImage(width, height, outcome.firstLumaOut),
                                  outcome.firstLumaIn, outcome.firstLumaOut, log);
        if (code != kExitOk) return code;
    }
    return outcome.exitCode;
}

}  // namespace

int Complain(int code, const std::string& message) {
    std::fprintf(stderr, "vornswproc: %s\n", message.c_str());
    return code;
}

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
        const std::string title = request.kind == ToneKind::AdaptiveGtm
                                      ? "adaptive GTM, mean " + std::to_string(used)
                                      : "fixed GTM, gamma " + std::to_string(request.gamma) +
                                            ", gain " + std::to_string(request.gain);
        std::vector<uint8_t> svg;
        const std::string text = CurveSvg(curve, title);
        svg.assign(text.begin(), text.end());
        if (!WriteFileAtomically(options.plot, svg, &error)) return Complain(kExitOutput, error);
    }
    return ExitFor(result);
}

}  // namespace VornTool
