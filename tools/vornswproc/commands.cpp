/*
 * Carries out the tool's runs on files and curves and turns their results into exit codes. RunFile
 * checks the usage, then the paths, and hands over to RunImage for a PGM or PNG or to RunRaw for
 * raw frames; RunCurve needs no input file and prints the 256 entries of a curve. An output is
 * committed before its report is made, so a failed report leaves it in place. Log lines captured
 * around a library call are shown through the console and parsed for the summary. Errors go
 * through Complain, which prints the message and passes the code back.
 */
#include "commands.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "color.h"
#include "console.h"
#include "curve.h"
#include "exit_codes.h"
#include "file_util.h"
#include "image_io.h"
#include "library_report.h"
#include "report.h"
#include "sequence.h"
#include "stats_command.h"

namespace VornTool {
namespace {

// PGM and PNG inputs are read whole; a raster can be at most kMaxPixels
// samples of up to 4 bytes, so anything beyond this cannot be a valid image.
constexpr uint64_t kMaxImageFileBytes = uint64_t{1} << 30;

const char* const kRejected =
    "the library rejected the request (SWResultInvalidArg); no output written";

std::string ResultLine(Vorn::SWResult result) {
    return std::string("result: ") + ResultName(result) + " (" + std::to_string(int(result)) + ")";
}

// SWResultInvalidArg would come out as success here, so callers must deal with a rejected request
// first.
int ExitFor(Vorn::SWResult result) {
    return result == Vorn::SWResultFailed ? kExitLibraryFailed : kExitOk;
}

// Quiet wins if both flags are set.
Verbosity VerbosityOf(bool quiet, bool verbose) {
    return quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal;
}

std::string InputName(const std::string& path) {
    return IsStdStream(path) ? std::string("standard input") : path;
}

// ".pgm" or ".png" at the end of a path, in any case; Unknown otherwise.
FileKind KindOfExtension(const std::string& path) {
    // Without this test size() - 4 would wrap around for a short path and substr would throw.
    if (path.size() < 4) return FileKind::Unknown;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".pgm") return FileKind::Pgm;
    if (ext == ".png") return FileKind::Png;
    return FileKind::Unknown;
}

// The checks made before any work: the output is not a directory, not the
// input itself (unless --overwrite), and the report folder can be made.
int CheckPaths(const FileOptions& options) {
    std::string error;
    OutputTarget target;
    // Resolving also fills target.kind and target.st, which the comparison with the input below
    // relies on.
    if (!ResolveOutput(options.out, &target, &error)) return Complain(kExitOutput, error);
    if (target.kind == OutputTarget::Directory)
        return Complain(kExitOutput, "cannot write " + options.out + ": Is a directory");
    struct stat in;
    // fstat on standard input also finds a file redirected into it, so reading from < a.pgm while
    // writing a.pgm is noticed. If the input cannot be examined, the comparison is skipped and
    // opening it later reports the error.
    const bool inKnown = IsStdStream(options.in) ? ::fstat(STDIN_FILENO, &in) == 0
                                                 : ::stat(options.in.c_str(), &in) == 0;
    // A device or FIFO that is both (a terminal, say) is no file to protect.
    if (!options.overwrite && inKnown && S_ISREG(in.st_mode) &&
        target.kind == OutputTarget::Regular && SameFile(in, target.st))
        return Complain(kExitUsage, options.out + " is the input file " + InputName(options.in) +
                                        "; give --overwrite to replace it");
    // This is kExitOutput because nothing has been written yet; a report that fails once the
    // output exists gives kExitReport instead.
    if (!options.reportDir.empty() && !CheckFolderCanBeCreated(options.reportDir, &error))
        return Complain(kExitOutput, error);
    return kExitOk;
}

// The layout text is empty for an image and names format and size for raw input. For a sequence,
// library describes the first frame.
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

// Writes the report of a run whose output exists: its own exit code and
// message when it fails, the output kept.
int WriteReportOrComplain(const FileOptions& options, const ReportFacts& facts, const Image& before,
                          const Image& after, const std::vector<uint8_t>& lumaIn,
                          const std::vector<uint8_t>& lumaOut, Console* console) {
    ToneCurve curve;
    {
        VornHost::ScopedThreadLogCapture ramp;  // its lines restate the frame's
        curve = CurveOfMapping(facts.request, lumaIn, lumaOut);
    }
    std::string error;
    if (!WriteReport(options.reportDir, before, after, lumaIn, lumaOut, curve, facts, &error))
        return Complain(kExitReport, error + " (the output " + options.out + " is written)");
    console->Info("report: " + options.reportDir);
    return kExitOk;
}

// The luma must be packed, width * height samples without row padding.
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
    // For a PNG input, out.pgm gives a PGM, while a name such as out.img keeps PNG.
    const FileKind named = KindOfExtension(path);
    const FileKind kind = named == FileKind::Unknown ? inputKind : named;
    if (kind == FileKind::Png) return EncodePng(mapped, out, error);
    if (mapped.channels == 1) return EncodePgm(mapped, out, error);
    return EncodePgm(GrayImage(mapped.width, mapped.height, lumaOut), out, error);
}

int RunImage(const FileOptions& options, const ToneRequest& request, Console* console) {
    std::string error;
    InputFile input;
    if (!input.Open(options.in, &error)) return Complain(kExitBadInput, error);
    OutputFile output;
    // Opened after the input, so that a missing input is reported first, and before the reading
    // and mapping, so that an output that cannot be opened costs no work.
    if (!output.Open(options.out, &error)) return Complain(kExitOutput, error);

    std::vector<uint8_t> file;
    if (!input.ReadAll(kMaxImageFileBytes, &file, &error)) return Complain(kExitBadInput, error);
    const std::string name = InputName(options.in);
    // The kind comes from the content; the input's name plays no part.
    const FileKind kind = DetectFileKind(file.data(), file.size());
    if (kind == FileKind::Unknown)
        return Complain(kExitBadInput, name +
                                           ": neither PGM (P5) nor PNG; for a raw frame give "
                                           "--format and --size");
    Image image;
    const bool read = kind == FileKind::Pgm ? ReadPgm(file.data(), file.size(), &image, &error)
                                            : ReadPng(file.data(), file.size(), &image, &error);
    if (!read) return Complain(kExitBadInput, name + ": " + error);
    // Swapping with an empty vector frees the file's memory now that the raster is decoded;
    // clear() would keep the capacity.
    std::vector<uint8_t>().swap(file);

    std::vector<uint8_t> lumaIn, lumaOut;
    ExtractLuma(image, &lumaIn);
    // The copy gives the output its size and, for an in-place request, its content: the library
    // then reads and writes lumaOut. lumaIn stays as it was, because the summary and the report
    // compare the two.
    lumaOut = lumaIn;
    uint8_t* source = request.inPlace ? lumaOut.data() : lumaIn.data();
    std::vector<VornHost::LogEntry> lines;
    Vorn::SWResult result;
    {
        // The capture must surround the call, and the lines must be taken before the block ends
        // it. They are needed again below for the summary.
        VornHost::ScopedThreadLogCapture capture;
        result = MapPlane(request, source, lumaOut.data(), image.width, image.height, image.width);
        lines = capture.Take();
    }
    console->LibraryLines(lines);
    // Only a rejection stops the run. With SWResultFailed the output is still written, and the
    // exit code tells of it at the end.
    if (result == Vorn::SWResultInvalidArg) {
        output.Abort();
        console->Info(ResultLine(result));
        return Complain(kExitRejected, kRejected);
    }

    // A copy, so that the report can show the image before and after.
    Image mapped = image;
    ApplyLuma(lumaOut, &mapped);
    std::vector<uint8_t> encoded;
    // The steps stop at the first failure, so Commit is reached only after a complete write.
    if (!EncodeOutput(kind, options.out, mapped, lumaOut, &encoded, &error) ||
        !output.Write(encoded.data(), encoded.size(), &error) || !output.Commit(&error))
        return Complain(kExitOutput, error);
    const LibraryReport library = ParseLibraryReport(lines);
    // The last argument says whether the mapping left every luma sample unchanged.
    const std::string summary = SummaryLine("library", library, lumaIn == lumaOut);
    if (!summary.empty()) console->Info(summary);
    console->Info(ResultLine(result));
    if (!options.reportDir.empty()) {
        const ReportFacts facts = Facts(options, request, "", 1, library, result);
        const int code =
            WriteReportOrComplain(options, facts, image, mapped, lumaIn, lumaOut, console);
        if (code != kExitOk) return code;
    }
    return ExitFor(result);
}

int RunRaw(const FileOptions& options, const ToneRequest& request, const RawLayout& layout,
           Console* console) {
    SequenceJob job;
    job.inPath = options.in;
    job.outPath = options.out;
    job.layout = layout;
    job.request = request;
    // A count of 0 or less stands for the default.
    job.jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
    // Progress is drawn only when standard error is a terminal, so a log file does not collect it.
    job.progress = !options.quiet && ::isatty(STDERR_FILENO) != 0;
    job.printLines = console->Verbose();
    std::unique_ptr<SequenceStatsFile> stats;
    if (!options.statsPath.empty()) {
        std::string error;
        // Opened before the sequence runs, so that a bad path fails before any frame is mapped.
        // Attach has to come before RunSequence, which is given the job.
        stats.reset(new SequenceStatsFile(options.statsPath, options.in));
        if (!stats->Open(&error)) return Complain(kExitOutput, error);
        stats->Attach(&job);
    }
    const SequenceOutcome outcome = RunSequence(job);
    // After kExitLibraryFailed the run goes on, since the output was written and its summary,
    // statistics and report are still wanted. For any other failure it ends here, before the
    // statistics are committed.
    if (outcome.exitCode != kExitOk && outcome.exitCode != kExitLibraryFailed) {
        if (outcome.exitCode == kExitRejected) console->Info(ResultLine(Vorn::SWResultInvalidArg));
        return Complain(outcome.exitCode, outcome.message);
    }
    // The outcome carries the report and luma of the first frame only, so the label says so when
    // there are more.
    const std::string summary =
        SummaryLine(outcome.frames > 1 ? "library, first frame" : "library", outcome.firstReport,
                    outcome.firstLumaIn == outcome.firstLumaOut);
    if (!summary.empty()) console->Info(summary);
    console->Info("frames: " + std::to_string(outcome.frames));
    if (outcome.failedFrames > 0)
        console->Info("frames with SWResultFailed: " + std::to_string(outcome.failedFrames));
    console->Info(ResultLine(outcome.result));
    if (stats) {
        std::string error;
        // Committed once the whole sequence is done. A failure here returns before the report is
        // made.
        if (!stats->Commit(&error)) return Complain(kExitOutput, error);
        console->Info("stats: " + options.statsPath);
    }
    if (!options.reportDir.empty()) {
        const std::string raw = std::string(RawFormatName(layout.format)) + " " +
                                std::to_string(layout.width) + "x" + std::to_string(layout.height);
        const ReportFacts facts =
            Facts(options, request, raw, outcome.frames, outcome.firstReport, outcome.result);
        const int code = WriteReportOrComplain(
            options, facts, GrayImage(layout.width, layout.height, outcome.firstLumaIn),
            GrayImage(layout.width, layout.height, outcome.firstLumaOut), outcome.firstLumaIn,
            outcome.firstLumaOut, console);
        if (code != kExitOk) return code;
    }
    // Only kExitOk or kExitLibraryFailed can arrive here.
    return outcome.exitCode;
}

}  // namespace

// Returns the code it was given so that a caller can report and return in one statement.
int Complain(int code, const std::string& message) {
    std::fprintf(stderr, "vornswproc: %s\n", message.c_str());
    return code;
}

// Splits at the first x or X, so 1920x1080 gives 1920 and 1080, and 1x2x3 is refused because the
// second part, 2x3, is not all digits.
bool ParsePair(const std::string& text, bool allowSigned, int32_t* a, int32_t* b) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    auto parse = [allowSigned](const std::string& part, int32_t* value) {
        size_t i = 0;
        bool negative = false;
        if (allowSigned && !part.empty() && part[0] == '-') {
            negative = true;
            i = 1;
        }
        // Refuses an empty part and a lone minus sign. Nine digits reach at most 999999999, which
        // fits an int32_t with either sign, so the conversion below cannot overflow.
        if (i >= part.size() || part.size() - i > 9) return false;
        int64_t v = 0;
        for (; i < part.size(); ++i) {
            if (part[i] < '0' || part[i] > '9') return false;
            v = v * 10 + (part[i] - '0');
        }
        *value = int32_t(negative ? -v : v);
        return true;
    };
    // *a may already be written when the second part fails, so neither value is to be used after
    // false.
    return parse(text.substr(0, x), a) && parse(text.substr(x + 1), b);
}

int RunFile(const FileOptions& options, const ToneRequest& request) {
    const bool raw = !options.format.empty();
    // A stride of 0 means that none was given.
    if (!raw && (!options.size.empty() || options.stride != 0))
        return Complain(kExitUsage, "--size and --stride apply to raw input: give --format too");
    // The table must go to a file, never to standard output.
    if (!options.statsPath.empty() && (!raw || IsStdStream(options.statsPath)))
        return Complain(kExitUsage, "--stats FILE.csv applies to raw sequences (give --format)");
    RawLayout layout;
    if (raw) {
        RawFormat format = RawFormat::Y8;
        if (!ParseRawFormat(options.format, &format))
            return Complain(kExitUsage, "unknown --format '" + options.format +
                                            "' (formats: y8, nv12, nv21, i420)");
        if (options.size.empty())
            return Complain(kExitUsage, "--format needs --size WxH (for example --size 1920x1080)");
        int32_t width = 0, height = 0;
        if (!ParsePair(options.size, false, &width, &height))
            return Complain(kExitUsage,
                            "--size needs WxH, for example 1920x1080, not '" + options.size + "'");
        std::string error;
        if (!MakeRawLayout(format, width, height, options.stride, &layout, &error))
            return Complain(kExitUsage, error);
        // The raw writer adds no image header, so a .pgm or .png name would promise a format the
        // file does not have.
        if (KindOfExtension(options.out) != FileKind::Unknown)
            return Complain(kExitUsage, "raw input is written raw, not as " + options.out);
    }
    // The paths come after the usage checks, so a wrong command line is answered before the file
    // system is consulted.
    const int checked = CheckPaths(options);
    if (checked != kExitOk) return checked;
    // The second argument tells the console that standard output carries the image or frames, so
    // its own lines must stay out of it.
    Console console(VerbosityOf(options.quiet, options.verbose), IsStdStream(options.out));
    return raw ? RunRaw(options, request, layout, &console) : RunImage(options, request, &console);
}

int RunCurve(const CurveOptions& options, const ToneRequest& request) {
    if (!options.plot.empty() && !HasPictureExtension(options.plot))
        return Complain(kExitUsage,
                        "--plot draws into a .svg, .png or .pdf file, not '" + options.plot + "'");
    // The table goes to stdout; the tool's own lines go to stderr.
    Console console(VerbosityOf(options.quiet, options.verbose), true);
    ToneCurve curve{};
    double used = 0.0;
    std::vector<VornHost::LogEntry> lines;
    Vorn::SWResult result;
    {
        VornHost::ScopedThreadLogCapture capture;
        // Besides the curve, the call sets used to the mean the ramp plane really had, which the
        // warning and the plot's title show.
        result = LibraryCurve(request, options.mean, &curve, &used);
        lines = capture.Take();
    }
    console.LibraryLines(lines);
    if (result == Vorn::SWResultInvalidArg) {
        console.Info(ResultLine(result));
        return Complain(kExitRejected, "the library rejected the request (SWResultInvalidArg)");
    }
    // Written as a negated range so that a NaN mean, which fails both comparisons, also brings the
    // warning.
    if (request.kind == ToneKind::AdaptiveGtm &&
        !(options.mean >= kLowestCurveMean && options.mean <= kHighestCurveMean)) {
        // A warning: the curve is not quite the one asked for.
        std::fprintf(stderr, "vornswproc: mean %g cannot be reached by the ramp plane; used %.6f\n",
                     options.mean, used);
    }
    // The curve is an identity when each entry equals its index, for example curve[17] == 17; a
    // single difference clears the flag for good.
    bool identity = true;
    for (int x = 0; x < 256; ++x) identity = identity && curve[size_t(x)] == x;
    const std::string summary = SummaryLine("library", ParseLibraryReport(lines), identity);
    if (!summary.empty()) console.Info(summary);
    if (options.csv) std::printf("input,output\n");
    for (int x = 0; x < 256; ++x)
        std::printf(options.csv ? "%d,%d\n" : "%3d %3d\n", x, int(curve[size_t(x)]));
    // The table is sent out before the plot is drawn, so it is there even if the plot fails.
    std::fflush(stdout);
    if (!options.plot.empty()) {
        std::string error;
        // The title gives the mean used, not the one asked for. std::to_string prints six
        // decimals, so a gamma of 2.2 reads 2.200000.
        const std::string title = request.kind == ToneKind::AdaptiveGtm
                                      ? "adaptive GTM, mean " + std::to_string(used)
                                      : "fixed GTM, gamma " + std::to_string(request.gamma) +
                                            ", gain " + std::to_string(request.gain);
        std::vector<uint8_t> bytes;
        if (!CurvePicture(curve, title, PictureFormatOf(options.plot), &bytes, &error))
            return Complain(kExitOutput, error);
        if (!WriteFileAtomically(options.plot, bytes, &error)) return Complain(kExitOutput, error);
    }
    return ExitFor(result);
}

}  // namespace VornTool
