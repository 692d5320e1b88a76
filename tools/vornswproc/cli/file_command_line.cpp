// The command line of gtm and ltm (see file_command_line.h).
#include "cli/file_command_line.h"

#include "cli/option_checks.h"
#include "cli/shared_options.h"
#include "commands/console.h"
#include "commands/frame_range.h"
#include "commands/sequence.h"
#include "files/exit_codes.h"
#include "formats/raw_layout.h"

namespace VornTool {
namespace {

// gtm and ltm share these options; only gtm passes withReport, so ltm has no --report. CLI11
// stores through the pointers during the parse, so what they point to must still exist then.
void AddFileOptions(CLI::App* command, FileOptions* options, RawFrameText* raw, std::string* frames,
                    bool withReport) {
    // CLI11 fills positionals in the order they are added, so input has to be registered before
    // output.
    command
        ->add_option("input", options->in,
                     "input: PGM (P5), PNG or y4m, or raw with --format; - reads standard input")
        ->required();
    command
        ->add_option("output", options->out,
                     "output file: PGM, PNG or y4m as its name says (.pgm, .png, .y4m; a name "
                     "without an extension takes the input's format; y4m for a y4m input), raw "
                     "with --format; - writes "
                     "standard output")
        ->required();
    AddRawFrameOptions(command, raw,
                       "raw input format (PGM, PNG and y4m are recognised by their contents)");
    command
        ->add_option("--jobs", options->jobs,
                     "threads calling the library for multi-frame files (default " +
                         std::to_string(DefaultJobs()) +
                         "). Reading and writing, one thread each, bound the speed, not the "
                         "library; more jobs help only frames of more than about 20 MB, which "
                         "have one set of buffers at --jobs 1: at 2, one frame is read while "
                         "another is written, for a second set")
        ->check(WholeNumberCheck(1, 1024, "--jobs 4"));
    AddVerbosityOptions(command, &options->quiet, &options->verbose);
    AddFramesOption(command, frames, "of a sequence are mapped and written: OUT holds only them");
    command->add_flag("--in-place", options->inPlace,
                      "ask the library to map the plane over itself");
    command->add_flag("--overwrite", options->overwrite,
                      "allow the output to be the input file itself");
    if (withReport)
        command->add_option("--report", options->reportDir,
                            "write pictures of the run (SVG, PNG) and index.html into DIR");
    command->footer(kFooter);
}

// The parsed options of a gtm or ltm command; false with the usage message.
bool ParsedFileOptions(const FileOptions& files, const RawFrameText& raw, const std::string& frames,
                       FileOptions* out, std::string* error) {
    *out = files;
    // An empty text means --frames was not given, and the range copied from `files` stays. The
    // frames are read before the raw layout, so their error is the one reported when both are
    // wrong.
    if (!frames.empty() && !ParseFrameRange(frames, &out->frames, error)) return false;
    return ParseRawFrameOptions(raw, &out->raw, error);
}

}  // namespace

void AddGtmCommand(CLI::App* parent, GtmCommand* command) {
    command->app = parent->add_subcommand("gtm", "global tone mapping, adaptive or fixed");
    CLI::App* app = command->app;
    AddFileOptions(app, &command->files, &command->raw, &command->frames, true);
    CLI::Option* adaptive = app->add_flag("--adaptive", command->adaptive,
                                          "derive gain and gamma from the frame's mean");
    // Remembered because gamma starts at 1.0, a value the user may also type: only count() shows
    // whether --gamma was given.
    command->gammaOption = app->add_option("--gamma", command->gamma, "fixed GTM gamma")
                               ->check(NumberCheck("--gamma 2.2"));
    CLI::Option* gain = app->add_option("--gain", command->gain, "fixed GTM gain (default 1)")
                            ->check(NumberCheck("--gain 1.5"));
    // Mixing the adaptive and the fixed form fails in the parse, so RunGtmCommand never sees
    // --adaptive together with --gamma or --gain.
    adaptive->excludes(command->gammaOption)->excludes(gain);
    // needs() works one way: --stats requires --adaptive, while --adaptive stands alone.
    app->add_option("--stats", command->files.statsPath,
                    "raw and y4m sequences: also write each frame's library statistics to "
                    "FILE.csv")
        ->needs(adaptive);
    app->add_option("--json", command->files.jsonPath,
                    "also write what the library reported of each frame (mean luma, gain, "
                    "gamma, as numbers and as printed, and the result) as JSON to FILE "
                    "(- stdout)");
    // Kept as text, like --frames; RunGtmCommand turns it into a number after the parse.
    app->add_option("--report-frame", command->reportFrame,
                    "with --report: the frame the report shows, counted from 0 as --frames "
                    "counts them (default: the first frame mapped)")
        ->check(FrameNumberCheck("--report-frame 12"));
}

int RunGtmCommand(const GtmCommand& command) {
    FileOptions files;
    std::string error;
    if (!ParsedFileOptions(command.files, command.raw, command.frames, &files, &error))
        return Complain(kExitUsage, error);
    uint64_t reportFrame = 0;
    // A false return is no error here: files.reportFrame then keeps the value it was copied with.
    // Text that was typed has already gone through FrameNumberCheck.
    if (ParseFrameNumber(command.reportFrame, &reportFrame)) files.reportFrame = reportFrame;
    ToneRequest request;
    // --gain by itself, say gtm IN OUT --gain 1.5, satisfies neither branch and ends as a usage
    // error, since the fixed curve needs a gamma.
    if (command.adaptive) {
        request.kind = ToneKind::AdaptiveGtm;
    } else if (command.gammaOption->count() > 0) {
        request.kind = ToneKind::FixedGtm;
        request.gamma = command.gamma;
        request.gain = command.gain;
    } else {
        return Complain(kExitUsage, "gtm needs --adaptive or --gamma G [--gain K]");
    }
    // The flag is parsed into the file options, but the request carries its own copy.
    request.inPlace = files.inPlace;
    return RunFile(files, request);
}

void AddLtmCommand(CLI::App* parent, LtmCommand* command) {
    command->app =
        parent->add_subcommand("ltm", "local tone mapping (validated, plane passed through)");
    CLI::App* app = command->app;
    ToneRequest& request = command->request;
    // Set at registration because ltm has a single kind; the option bindings below write into this
    // same request.
    request.kind = ToneKind::Ltm;
    AddFileOptions(app, &command->files, &command->raw, &command->frames, false);
    app->add_option("--contrast", request.contrast, "contrast factor (default 1)")
        ->check(NumberCheck("--contrast 1.2"));
    app->add_option("--gray-point", request.grayPoint, "normalized gray point (default 0.5)")
        ->check(NumberCheck("--gray-point 0.5"));
    app->add_option("--clip-limit", request.clipLimit, "clip limit (default 2)")
        ->check(NumberCheck("--clip-limit 2"));
    // No check is attached, so a malformed grid passes the parse and is refused in RunLtmCommand.
    app->add_option("--grid", command->grid, "grid size XxY (default 8x8)");
}

int RunLtmCommand(const LtmCommand& command) {
    FileOptions files;
    std::string error;
    if (!ParsedFileOptions(command.files, command.raw, command.frames, &files, &error))
        return Complain(kExitUsage, error);
    // A copy, as `command` is const and the grid and in-place flag are still to be filled in.
    ToneRequest request = command.request;
    // The untouched default "8x8" goes through the same parser as typed text, so gridX and gridY
    // are set from the string in either case.
    if (!ParsePair(command.grid, true, &request.gridX, &request.gridY))
        return Complain(kExitUsage,
                        "--grid needs XxY, for example 8x8, not '" + command.grid + "'");
    request.inPlace = files.inPlace;
    return RunFile(files, request);
}

}  // namespace VornTool
