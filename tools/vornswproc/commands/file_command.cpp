#include "commands/file_command.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "commands/console.h"
#include "commands/input_probe.h"
#include "commands/library_outcome.h"
#include "commands/output_names.h"
#include "commands/sequence.h"
#include "commands/stats_command.h"
#include "files/exit_codes.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/output_plan.h"
#include "files/output_target.h"
#include "files/quote_name.h"
#include "files/std_streams.h"
#include "formats/color.h"
#include "formats/frame_names.h"
#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "formats/y4m.h"
#include "pictures/report.h"
#include "tonemap/curve.h"
#include "tonemap/library_report.h"

namespace VornTool {
namespace {

// PGM and PNG inputs are read whole; a raster can be at most kMaxPixels
// samples of up to 4 bytes, so anything beyond this cannot be a valid image.
constexpr uint64_t kMaxImageFileBytes = uint64_t{1} << 30;

// The names an image output may have, and what each writes. An output with
// no extension (a device, "-") takes the input's format.
struct ImageName {
    const char* extension;
    FileKind kind;
};
// A y4m output takes a y4m input.
const ImageName kImageOutputNames[] = {
    {"pgm", FileKind::Pgm}, {"png", FileKind::Png}, {"y4m", FileKind::Y4m}};

// The image format an output's name asks for: Unknown for a name without
// an extension; false for an extension that is no image format.
bool KindOfName(const std::string& path, FileKind* kind) {
    const std::string ext = ExtensionOf(path);
    *kind = FileKind::Unknown;
    if (ext.empty()) return true;
    for (const ImageName& name : kImageOutputNames)
        if (ext == name.extension) *kind = name.kind;
    return *kind != FileKind::Unknown;
}

// ".pgm, .png or .y4m"
std::string ImageExtensionList() {
    std::string list;
    const size_t count = sizeof kImageOutputNames / sizeof kImageOutputNames[0];
    for (size_t i = 0; i < count; ++i)
        list += std::string(i == 0           ? ""
                            : i + 1 == count ? " or "
                                             : ", ") +
                "." + kImageOutputNames[i].extension;
    return list;
}

// Every file of a gtm or ltm run, checked before any work.
int CheckOutputs(const FileOptions& options) {
    OutputPlan plan;
    plan.Input(options.in);
    plan.Output(options.out, "", options.overwrite);
    if (!options.statsPath.empty()) plan.Output(options.statsPath, "--stats");
    if (!options.jsonPath.empty()) plan.Output(options.jsonPath, "--json");
    if (!options.reportDir.empty()) plan.Folder(options.reportDir, "--report", ReportFileNames());
    std::string error;
    const int code = plan.Check(&error);
    return code == kExitOk ? kExitOk : Complain(code, error);
}

// --report-frame against the options it depends on, before any work: it
// needs --report, and a frame --frames selects.
int CheckReportFrame(const FileOptions& options) {
    if (!options.reportFrame) return kExitOk;
    const std::string given = "--report-frame " + std::to_string(*options.reportFrame);
    if (options.reportDir.empty())
        return Complain(kExitUsage, given +
                                        " chooses the frame the report shows: give --report "
                                        "DIR too, or leave --report-frame out");
    if (!options.frames.Contains(*options.reportFrame))
        return Complain(kExitUsage, given + " is not among the frames --frames selects (" +
                                        DescribeFrameRange(options.frames) + "): give one of them");
    return kExitOk;
}

ReportFacts Facts(const FileOptions& options, const ToneRequest& request, const std::string& layout,
                  uint64_t frames, const LibraryReport& library, Vorn::SWResult result) {
    ReportFacts facts;
    facts.request = request;
    facts.input = options.in;
    facts.output = options.out;
    facts.layout = layout;
    facts.frames = frames;
    facts.library = library;
    facts.result = result;
    return facts;
}

// What the report takes from the luma planes, before they are dropped.
ReportLuma MeasureLuma(const ToneRequest& request, const std::vector<uint8_t>& lumaIn,
                       const std::vector<uint8_t>& lumaOut) {
    ReportLuma luma;
    luma.before = LumaHistogram(lumaIn);
    luma.after = LumaHistogram(lumaOut);
    VornHost::ScopedThreadLogCapture ramp;  // its lines restate the frame's
    luma.curve = CurveOfMapping(request, lumaIn, lumaOut);
    return luma;
}

// Writes the report of a run whose output exists: its own exit code and
// message when it fails, the output kept.
int WriteReportOrComplain(const FileOptions& options, const ReportFacts& facts, const Image& before,
                          const Image& after, const ReportLuma& luma, Console* console) {
    std::string error;
    if (!WriteReport(options.reportDir, before, after, luma, facts, &error))
        return Complain(kExitReport,
                        error + " (the output " + OutputName(options.out) + " is written)");
    console->Info("report: " + QuoteName(options.reportDir));
    return kExitOk;
}

// gtm --json, opened before the work so that a path that cannot be written
// fails the run first; null without --json.
std::unique_ptr<FrameJsonFile> OpenJson(const FileOptions& options, std::string* error) {
    if (options.jsonPath.empty()) return nullptr;
    std::unique_ptr<FrameJsonFile> json(new FrameJsonFile(options.jsonPath, options.in));
    if (!json->Open(error)) return nullptr;
    return json;
}

// Puts the --json file in place once the output is.
int CommitJson(const FileOptions& options, FrameJsonFile* json, Console* console) {
    if (json == nullptr) return kExitOk;
    std::string error;
    if (!json->Commit(&error))
        return Complain(kExitSideOutput,
                        error + " (the output " + OutputName(options.out) + " is written)");
    if (!WritesStandardOutput(options.jsonPath))
        console->Info("json: " + QuoteName(options.jsonPath));
    return kExitOk;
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
// input's.
FileKind OutputKind(FileKind inputKind, const std::string& path) {
    FileKind named = FileKind::Unknown;
    KindOfName(path, &named);
    return named == FileKind::Unknown ? inputKind : named;
}

// The input decoded again, its luma plane replaced by `luma` (a gray image
// is its luma plane: no decoding).
bool DecodeWithLuma(FileKind kind, const std::vector<uint8_t>& file, int32_t width, int32_t height,
                    int channels, const std::vector<uint8_t>& luma, Image* image,
                    std::string* error) {
    if (channels == 1) {
        *image = GrayImage(width, height, luma);
        return true;
    }
    if (!DecodeImage(kind, file, image, error)) return false;
    ApplyLuma(luma, image);
    return true;
}

// Writes the output through `output` as it is encoded: a PNG of the mapped
// image, or a PGM of the mapped luma plane (of a colour input too).
bool WriteImageOutput(FileKind kind, const Image& mapped, int32_t width, int32_t height,
                      const std::vector<uint8_t>& lumaOut, OutputFile* output, std::string* error) {
    if (kind == FileKind::Png) {
        std::string writeError;
        const ByteSink sink = [&](const uint8_t* data, size_t size) {
            return output->Write(data, size, &writeError);
        };
        if (EncodePng(mapped, sink, error)) return true;
        if (!writeError.empty()) *error = writeError;
        return false;
    }
    const std::string header =
        "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    return output->Write(reinterpret_cast<const uint8_t*>(header.data()), header.size(),
                         lumaOut.data(), lumaOut.size(), error);
}

// A PGM or PNG. Memory stays near the decoded image: the image is decoded,
// its luma taken and the image dropped while the library maps the plane,
// then decoded again (colour and alpha only) and written as it is encoded.
// The file, usually far smaller, is kept for that second decoding.
int RunImage(const FileOptions& options, const ToneRequest& request, ProbedInput* input,
             Console* console) {
    std::string error;
    OutputFile output;
    if (!output.Open(options.out, &error)) return Complain(kExitOutput, error);
    std::unique_ptr<FrameJsonFile> json = OpenJson(options, &error);
    if (!options.jsonPath.empty() && !json) return Complain(kExitOutput, error);

    std::vector<uint8_t> file;
    FileKind kind = FileKind::Unknown;
    if (!ReadProbedImageFile(input, kMaxImageFileBytes, &file, &kind, &error))
        return Complain(kExitBadInput, error);
    const std::string name = InputName(options.in);
    const bool report = !options.reportDir.empty();
    std::vector<uint8_t> lumaIn, lumaOut;
    int32_t width = 0, height = 0;
    int channels = 1;
    std::vector<uint8_t> colorChunks;  // a gray PNG output carries them over
    {
        Image image;
        if (!DecodeImage(kind, file, &image, &error))
            return Complain(kExitBadInput, name + ": " + error);
        colorChunks.swap(image.colorChunks);
        width = image.width;
        height = image.height;
        channels = image.channels;
        if (channels == 1)
            lumaIn.swap(image.pixels);
        else
            ExtractLuma(image, &lumaIn);
    }
    // A PGM is its luma plane: only a report decodes it again.
    if (kind == FileKind::Pgm && !report) std::vector<uint8_t>().swap(file);

    // In place the library maps a copy, so that the input's luma stays for
    // the summary; otherwise into a plane of its own.
    if (request.inPlace)
        lumaOut = lumaIn;
    else
        lumaOut.resize(PlaneBytes(request.kind, width, height, width));
    uint8_t* source = request.inPlace ? lumaOut.data() : lumaIn.data();
    std::vector<VornHost::LogEntry> lines;
    Vorn::SWResult result;
    {
        VornHost::ScopedThreadLogCapture capture;
        result = MapPlane(request, source, lumaIn.size(), lumaOut.data(), lumaOut.size(), width,
                          height, width);
        lines = capture.Take();
    }
    console->LibraryLines(lines);
    if (result == Vorn::SWResultInvalidArg) {
        output.Abort();
        console->Info(ResultLine(result));
        return Complain(kExitRejected, RejectedMessage(request, LastLibraryLine(lines)));
    }
    const bool unchanged = lumaIn == lumaOut;
    ReportLuma reportLuma;
    if (report) reportLuma = MeasureLuma(request, lumaIn, lumaOut);
    std::vector<uint8_t>().swap(lumaIn);

    const FileKind outKind = OutputKind(kind, options.out);
    Image mapped;  // for a PNG output or the report
    if (outKind == FileKind::Png && channels == 1) {
        mapped = GrayImage(width, height, {});
        mapped.pixels.swap(lumaOut);
        mapped.colorChunks.swap(colorChunks);
    } else if (outKind == FileKind::Png || report) {
        if (!DecodeWithLuma(kind, file, width, height, channels, lumaOut, &mapped, &error))
            return Complain(kExitBadInput, name + ": " + error);
    }
    if (!WriteImageOutput(outKind, mapped, width, height, lumaOut, &output, &error) ||
        !output.Commit(&error))
        return Complain(kExitOutput, error);
    std::vector<uint8_t>().swap(lumaOut);
    const LibraryReport library = ParseLibraryReport(lines);
    const std::string summary = SummaryLine("library", library, unchanged);
    if (!summary.empty()) console->Info(summary);
    console->Info(ResultLine(result));
    if (result == Vorn::SWResultFailed) ExplainFailedGamma(request, LastLibraryLine(lines));
    if (json) {
        json->Add(0, library, result);
        const int code = CommitJson(options, json.get(), console);
        if (code != kExitOk) return code;
    }
    if (report) {
        // One frame at full size at a time: the output's, then the input's.
        const double scale = PairScale(width, height, width, height);
        const Image after = PairPreview(std::move(mapped), scale);
        Image before;
        if (!DecodeImage(kind, file, &before, &error))
            return Complain(kExitReport,
                            error + " (the output " + OutputName(options.out) + " is written)");
        std::vector<uint8_t>().swap(file);
        before = PairPreview(std::move(before), scale);
        const ReportFacts facts = Facts(options, request, "", 1, library, result);
        const int code = WriteReportOrComplain(options, facts, before, after, reportLuma, console);
        if (code != kExitOk) return code;
    }
    return ExitFor(result);
}

// A raw sequence, or with `y4m` the y4m stream probed there.
int RunRaw(const FileOptions& options, const ToneRequest& request, const RawLayout& layout,
           ProbedInput* y4m, Console* console) {
    SequenceJob job;
    job.inPath = options.in;
    job.outPath = options.out;
    job.layout = layout;
    if (y4m != nullptr) UseProbedInput(y4m, &job);
    job.request = request;
    job.frames = options.frames;
    job.jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
    job.progress = !options.quiet && ::isatty(STDERR_FILENO) != 0;
    job.printLines = console->Verbose();
    job.keepLuma = !options.reportDir.empty();
    if (options.reportFrame) job.keepFrame = *options.reportFrame;
    std::unique_ptr<SequenceStatsFile> stats;
    if (!options.statsPath.empty()) {
        std::string error;
        stats.reset(new SequenceStatsFile(options.statsPath, options.in));
        if (!stats->Open(&error)) return Complain(kExitOutput, error);
        stats->Attach(&job);
    }
    std::string jsonError;
    std::unique_ptr<FrameJsonFile> json = OpenJson(options, &jsonError);
    if (!options.jsonPath.empty() && !json) return Complain(kExitOutput, jsonError);
    if (json) {
        const std::function<void(const FrameReport&)> before = job.onFrame;
        FrameJsonFile* file = json.get();
        job.onFrame = [before, file](const FrameReport& frame) {
            if (before) before(frame);
            file->Add(frame.index, frame.report, frame.result);
        };
    }
    const SequenceOutcome outcome = RunSequence(job);
    if (outcome.exitCode != kExitOk && outcome.exitCode != kExitLibraryFailed) {
        if (outcome.exitCode != kExitRejected) return Complain(outcome.exitCode, outcome.message);
        console->Info(ResultLine(Vorn::SWResultInvalidArg));
        return Complain(kExitRejected, RejectedMessage(request, ""));
    }
    const std::string summary = SummaryLine(outcome.frames > 1 ? "library, first frame" : "library",
                                            outcome.firstReport, outcome.firstUnchanged);
    if (!summary.empty()) console->Info(summary);
    console->Info("frames: " + std::to_string(outcome.frames));
    if (outcome.failedFrames > 0)
        console->Info("frames with SWResultFailed: " + std::to_string(outcome.failedFrames));
    console->Info(ResultLine(outcome.result));
    if (outcome.result == Vorn::SWResultFailed) ExplainFailedGamma(request, "");
    if (stats) {
        std::string error;
        if (!stats->Commit(&error))
            return Complain(kExitSideOutput,
                            error + " (the output " + OutputName(options.out) + " is written)");
        console->Info("stats: " + QuoteName(options.statsPath));
    }
    const int jsonCode = CommitJson(options, json.get(), console);
    if (jsonCode != kExitOk) return jsonCode;
    if (!options.reportDir.empty()) {
        const RawLayout& frames = outcome.layout;
        const std::string raw = DescribeLayout(frames, y4m != nullptr);
        ReportFacts facts =
            Facts(options, request, raw, outcome.frames, outcome.keptReport, outcome.result);
        facts.shownFrame = outcome.keptFrame;
        const int code = WriteReportOrComplain(
            options, facts, GrayImage(frames.width, frames.height, outcome.keptLumaIn),
            GrayImage(frames.width, frames.height, outcome.keptLumaOut),
            MeasureLuma(request, outcome.keptLumaIn, outcome.keptLumaOut), console);
        if (code != kExitOk) return code;
    }
    return outcome.exitCode;
}

}  // namespace

int RunFile(const FileOptions& options, const ToneRequest& request) {
    const bool raw = options.raw.given;
    if (WritesStandardOutput(options.out) && WritesStandardOutput(options.jsonPath))
        return Complain(kExitUsage,
                        "the output and --json cannot both go to standard output: name a file "
                        "for one of them");
    if (IsStdStream(options.statsPath))
        return Complain(kExitUsage,
                        "--stats writes a file, not standard output: name a file, for example "
                        "--stats stats.csv");
    const int reportFrame = CheckReportFrame(options);
    if (reportFrame != kExitOk) return reportFrame;
    RawLayout layout;
    if (raw) {
        std::string error;
        if (!RawLayoutOf(options.raw, &layout, &error)) return Complain(kExitUsage, error);
        if (IsY4mFile(options.in)) return Complain(kExitUsage, Y4mWithFormat(options.in));
        const std::string hint = GstreamerLayoutHint(options.in, options.raw, layout);
        if (!hint.empty()) return Complain(kExitBadInput, hint);
        FileKind named = FileKind::Unknown;
        if (KindOfName(options.out, &named) && named != FileKind::Unknown)
            return Complain(kExitUsage,
                            "raw input is written raw, not as " + QuoteName(options.out));
    } else {
        FileKind named = FileKind::Unknown;
        if (!KindOfName(options.out, &named))
            return Complain(kExitUsage, "the output " + QuoteName(options.out) +
                                            " names no format the tool writes: " + "name it " +
                                            ImageExtensionList() +
                                            " (raw frames are written with --format)");
    }
    const int checked = CheckOutputs(options);
    if (checked != kExitOk) return checked;
    Console console(VerbosityOf(options.quiet, options.verbose),
                    WritesStandardOutput(options.out) || WritesStandardOutput(options.jsonPath));
    if (raw) return RunRaw(options, request, layout, nullptr, &console);

    // Without --format the input says what it is: a y4m stream by its
    // signature, else an image.
    std::string error;
    ProbedInput input;
    if (!ProbeInput(options.in, &input, &error)) return Complain(kExitBadInput, error);
    // Empty is empty whatever OUT's name asks for.
    if (input.head.empty())
        return Complain(kExitBadInput, InputName(options.in) + ": input is empty");
    FileKind named = FileKind::Unknown;
    KindOfName(options.out, &named);
    if (input.y4m) {
        if (named == FileKind::Pgm || named == FileKind::Png)
            return Complain(kExitUsage,
                            "y4m input is written as y4m, not as " + QuoteName(options.out));
        return RunRaw(options, request, layout, &input, &console);
    }
    if (!options.statsPath.empty())
        return Complain(kExitUsage,
                        "--stats FILE.csv applies to sequences (y4m, or raw with --format)");
    if (options.frames.given)
        return Complain(kExitUsage, "--frames applies to sequences (y4m, or raw with --format); " +
                                        InputName(options.in) + " is one image");
    if (options.reportFrame && *options.reportFrame != 0)
        return Complain(kExitUsage, "--report-frame " + std::to_string(*options.reportFrame) +
                                        " names a frame of a sequence (y4m, or raw with "
                                        "--format); " +
                                        InputName(options.in) +
                                        " is one image, frame 0: give --report-frame 0 or "
                                        "leave it out");
    if (named == FileKind::Y4m)
        return Complain(kExitUsage,
                        "a y4m output needs a y4m input; " + InputName(options.in) + " is not one");
    return RunImage(options, request, &input, &console);
}

}  // namespace VornTool
