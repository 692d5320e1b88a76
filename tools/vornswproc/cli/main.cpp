// vornswproc's command line: CLI11 turns the words into the plain option
// structs of the commands (commands/), which run the library's tone mapping
// on PGM, PNG, y4m and raw YUV frames. Nothing below this file sees argv.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/closest_word.h"
#include "cli/option_checks.h"
#include "commands/console.h"
#include "commands/curve_command.h"
#include "commands/file_command.h"
#include "commands/frame_range.h"
#include "commands/sequence.h"
#include "commands/stats_command.h"
#include "files/exit_codes.h"
#include "files/output_signals.h"
#include "files/output_target.h"
#include "files/std_streams.h"
#include "formats/frame_names.h"
#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "formats/raw_options.h"
#include "tonemap/tone_request.h"
#include "tune_command.h"
#include "vorn/swprocessalgo_version.h"

namespace VornTool {
namespace {

// Set as the footer of the app itself and of gtm, ltm and curve. The numbers are plain text, so a
// change to the kExit constants has to be repeated here by hand.
const char* const kFooter =
    "The library reports its statistics and the parameters it applies at ERROR level by\n"
    "design (E/Vorn: [ERROR]...): they are not failures. The tool prints one summary line\n"
    "of them per input instead; --verbose shows the library's own lines.\n"
    "\n"
    "Exit codes:\n"
    "  0  success\n"
    "  1  the library returned SWResultFailed (output still written, as the library wrote it)\n"
    "  2  bad usage (also: the output is the input file, without --overwrite)\n"
    "  3  bad or unreadable input (missing, truncated, malformed, or above the size limits)\n"
    "  4  output not written (also: the report folder cannot be created, standard output\n"
    "     cannot be written, or its reader went away)\n"
    "  5  the library rejected the request (SWResultInvalidArg); no output written\n"
    "  6  the output was written, but the report could not be\n"
    "  7  the output was written, but its --stats table or --json file could not be\n"
    "  128+N  ended by signal N (SIGINT, SIGTERM, SIGHUP); nothing half-written is left";

// --stride: a row pitch of at least the width, never 0 (the default, the
// width, is what leaving it out gives).
void AddVerbosityOptions(CLI::App* command, bool* quiet, bool* verbose) {
    // Both flags write straight into the caller's bools, which have to outlive the parse. gtm, ltm
    // and curve share this helper; stats registers --quiet alone.
    CLI::Option* q = command->add_flag("--quiet", *quiet, "print nothing but errors");
    CLI::Option* v = command->add_flag("--verbose", *verbose,
                                       "also print the library's own log lines (every frame's)");
    q->excludes(v);
}

// --format as the tool, GStreamer and ffmpeg name the formats, in any case;
// a name that is none of them is answered with the closest one.
CLI::Option* AddFormatOption(CLI::App* command, std::string* format, const std::string& what) {
    // A CLI11 validator answers with an empty string for accepted text and with the message
    // otherwise. The lambda itself never assigns to `text`, so the option keeps the spelling the
    // user typed.
    const CLI::Validator known(
        [](std::string& text) -> std::string {
            RawFormat parsed;
            if (ParseFormatName(text, &parsed)) return "";
            // Lowercased before the comparison, because Distance counts a difference in case as an
            // edit: YUV420Q would otherwise be three edits further from yuv420p.
            std::string lower = text;
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            // Names of formats are short and alike: only a near miss is
            // offered (yuv420q, not bgra for gray).
            std::string closest = Closest(lower, FormatNames());
            // Tighter than Closest, which accepts two edits in a short word. Here up to seven
            // letters allow one edit and eight allow two: yuv420q has 7 / 4 = 1 and is one edit
            // from yuv420p, so that suggestion is kept.
            if (!closest.empty() &&
                Distance(lower, closest) > std::max<size_t>(1, lower.size() / 4))
                closest.clear();
            return "'" + text + "' is not a format" +
                   (closest.empty() ? "" : "; did you mean " + closest + "?") +
                   "; formats: " + RawFormatList() + ", or GStreamer's or ffmpeg's names for them";
        },
        "FORMAT");
    return command
        ->add_option("--format", *format,
                     what + ": " + RawFormatList() +
                         " (GStreamer's GRAY8, Y42B and Y444 and ffmpeg's gray, yuv420p, "
                         "yuv422p and yuv444p too), in any case")
        ->check(known);
}

// The plane layout options, named as GStreamer's rawvideoparse names them.
void AddPlaneLayoutOptions(CLI::App* command, std::string* strides, std::string* offsets,
                           uint64_t* frameSize) {
    // The lists stay unparsed text with no check attached, so mistakes in them surface in
    // ParseRawFrameOptions; --frame-size is bound to a number and checked during the parse.
    command->add_option("--plane-strides", *strides,
                        "raw row pitch of each plane in bytes, S0,S1[,S2] (default: packed)");
    command->add_option("--plane-offsets", *offsets,
                        "raw offset of each plane in the frame, O0,O1[,O2] (default: packed)");
    command
        ->add_option("--frame-size", *frameSize,
                     "raw frame size in bytes, padding included (default: the end of the "
                     "last plane)")
        ->check(ByteCountCheck("--frame-size 1388160"));
}

// --format, --size, --stride and the plane layout options, as text until
// ParseRawFrameOptions makes numbers of them.
void AddRawFrameOptions(CLI::App* command, RawFrameText* raw, const std::string& formatWhat) {
    AddFormatOption(command, &raw->format, formatWhat);
    command->add_option("--size", raw->size,
                        "raw frame size WxH or a name (hd720, hd1080, vga, ...; required with "
                        "--format)");
    CLI::Option* stride = command
                              ->add_option("--stride", raw->stride,
                                           "raw luma row pitch in bytes (default: the width)")
                              ->check(StrideCheck());
    // Has to come before the exclusion below, which looks --plane-strides up by name and throws if
    // the command has no such option yet.
    AddPlaneLayoutOptions(command, &raw->planeStrides, &raw->planeOffsets, &raw->frameSize);
    command->add_option("--layout", raw->layout,
                        "raw layout: packed (the default) or gstreamer (GStreamer's default "
                        "strides, offsets and frame size for the format and size)");
    // --stride sets the luma pitch alone and --plane-strides the pitch of each plane, so the two
    // together could contradict each other.
    stride->excludes("--plane-strides");
}

// --frames A:B, as text until ParseFrameRange makes a range of it.
void AddFramesOption(CLI::App* command, std::string* frames, const std::string& what) {
    // `what` completes the help sentence, so it starts in lower case: "... the first B) of each
    // sequence are mapped and reported".
    command
        ->add_option("--frames", *frames,
                     "only frames A up to but not including B (0-based; A: to the end, :B "
                     "the first B) " +
                         what)
        ->check(FramesCheck());
}

// Registers what gtm and ltm have in common, to be written into the caller's structs during the
// later parse. Only gtm asks for --report through withReport.
void AddFileOptions(CLI::App* command, FileOptions* options, RawFrameText* raw, std::string* frames,
                    bool withReport) {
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

// The gtm command: adaptive, or fixed with --gamma and --gain.
struct GtmCommand {
    // Owned by the parent app; AddGtmCommand sets it, and Main asks it whether gtm was the command
    // given.
    CLI::App* app = nullptr;
    FileOptions files;
    RawFrameText raw;
    std::string frames;  // --frames as given
    bool adaptive = false;
    float gamma = 1.0f;
    float gain = 1.0f;
    // Lets RunGtmCommand tell a typed --gamma 1 from the initial 1.0, which the float alone cannot
    // show.
    CLI::Option* gammaOption = nullptr;
};

void AddGtmCommand(CLI::App* parent, GtmCommand* command) {
    command->app = parent->add_subcommand("gtm", "global tone mapping, adaptive or fixed");
    CLI::App* app = command->app;
    AddFileOptions(app, &command->files, &command->raw, &command->frames, true);
    CLI::Option* adaptive = app->add_flag("--adaptive", command->adaptive,
                                          "derive gain and gamma from the frame's mean");
    command->gammaOption = app->add_option("--gamma", command->gamma, "fixed GTM gamma")
                               ->check(NumberCheck("--gamma 2.2"));
    CLI::Option* gain = app->add_option("--gain", command->gain, "fixed GTM gain (default 1)")
                            ->check(NumberCheck("--gain 1.5"));
    adaptive->excludes(command->gammaOption)->excludes(gain);
    // Requires --adaptive, so a fixed curve combined with --stats is refused too: --adaptive would
    // have to be there, and it excludes --gamma.
    app->add_option("--stats", command->files.statsPath,
                    "raw and y4m sequences: also write each frame's library statistics to "
                    "FILE.csv")
        ->needs(adaptive);
    app->add_option("--json", command->files.jsonPath,
                    "also write what the library reported of each frame (mean luma, gain, "
                    "gamma, as numbers and as printed, and the result) as JSON to FILE "
                    "(- stdout)");
}

// The parsed options of a gtm or ltm command; false with the usage message.
bool ParsedFileOptions(const FileOptions& files, const RawFrameText& raw, const std::string& frames,
                       FileOptions* out, std::string* error) {
    *out = files;
    // No --frames leaves the text empty and the copied range as it was. On a false return *out is
    // already partly filled, so callers drop it and print the error.
    if (!frames.empty() && !ParseFrameRange(frames, &out->frames, error)) return false;
    return ParseRawFrameOptions(raw, &out->raw, error);
}

int RunGtmCommand(const GtmCommand& command) {
    FileOptions files;
    std::string error;
    if (!ParsedFileOptions(command.files, command.raw, command.frames, &files, &error))
        return Complain(kExitUsage, error);
    ToneRequest request;
    // The parse has already refused --adaptive with --gamma or --gain, so the first branch hides
    // no typed value. --gain without --gamma reaches the usage message.
    if (command.adaptive) {
        request.kind = ToneKind::AdaptiveGtm;
    } else if (command.gammaOption->count() > 0) {
        request.kind = ToneKind::FixedGtm;
        request.gamma = command.gamma;
        // Stays 1.0 when --gain was not typed, so --gamma 2.2 alone gives gamma 2.2 with gain 1.
        request.gain = command.gain;
    } else {
        return Complain(kExitUsage, "gtm needs --adaptive or --gamma G [--gain K]");
    }
    request.inPlace = files.inPlace;
    return RunFile(files, request);
}

// The ltm command: the library validates and reports the parameters.
struct LtmCommand {
    CLI::App* app = nullptr;
    FileOptions files;
    RawFrameText raw;
    std::string frames;  // --frames as given
    // Bound directly to the options, apart from the grid, which has to be split into two numbers
    // first.
    ToneRequest request;
    std::string grid = "8x8";
};

void AddLtmCommand(CLI::App* parent, LtmCommand* command) {
    command->app =
        parent->add_subcommand("ltm", "local tone mapping (validated, plane passed through)");
    CLI::App* app = command->app;
    ToneRequest& request = command->request;
    // The kind is fixed before the parse; --contrast, --gray-point and --clip-limit then fill the
    // same request through the reference.
    request.kind = ToneKind::Ltm;
    AddFileOptions(app, &command->files, &command->raw, &command->frames, false);
    app->add_option("--contrast", request.contrast, "contrast factor (default 1)")
        ->check(NumberCheck("--contrast 1.2"));
    app->add_option("--gray-point", request.grayPoint, "normalized gray point (default 0.5)")
        ->check(NumberCheck("--gray-point 0.5"));
    app->add_option("--clip-limit", request.clipLimit, "clip limit (default 2)")
        ->check(NumberCheck("--clip-limit 2"));
    app->add_option("--grid", command->grid, "grid size XxY (default 8x8)");
}

int RunLtmCommand(const LtmCommand& command) {
    FileOptions files;
    std::string error;
    if (!ParsedFileOptions(command.files, command.raw, command.frames, &files, &error))
        return Complain(kExitUsage, error);
    ToneRequest request = command.request;
    // The grid text has had no check in the parse, so this is where a malformed one is refused,
    // before anything is handed to RunFile.
    if (!ParsePair(command.grid, true, &request.gridX, &request.gridY))
        return Complain(kExitUsage,
                        "--grid needs XxY, for example 8x8, not '" + command.grid + "'");
    request.inPlace = files.inPlace;
    return RunFile(files, request);
}

// The curve command: the library's table, printed and plotted.
struct CurveCommand {
    CLI::App* app = nullptr;
    CurveOptions options;
    RawFrameText raw;
    // Kept to recognise a typed --gamma; the other options are needed only while the exclusions
    // are set up, so they stay local.
    CLI::Option* gammaOption = nullptr;
};

void AddCurveCommand(CLI::App* parent, CurveCommand* command) {
    command->app = parent->add_subcommand("curve", "print the library's GTM tone curve");
    CLI::App* app = command->app;
    CurveOptions& options = command->options;
    CLI::Option* input =
        app->add_option("input", options.input,
                        "the adaptive curve the library applies to this image's or sequence's "
                        "first frame (PGM, PNG or y4m, or raw with --format; - reads standard "
                        "input) instead of the one for --mean");
    AddRawFrameOptions(app, &command->raw, "raw input format (for IN)");
    CLI::Option* adaptive = app->add_flag("--adaptive", options.adaptive,
                                          "the adaptive curve for the mean given by --mean");
    CLI::Option* mean =
        app->add_option("--mean", options.mean, "mean luma for --adaptive (default 50)")
            ->check(NumberCheck("--mean 40"));
    command->gammaOption = app->add_option("--gamma", options.gamma, "fixed GTM gamma")
                               ->check(NumberCheck("--gamma 2.2"));
    CLI::Option* gain = app->add_option("--gain", options.gain, "fixed GTM gain (default 1)")
                            ->check(NumberCheck("--gain 1.5"));
    adaptive->excludes(command->gammaOption)->excludes(gain);
    // IN already decides the curve, through its first frame, so each option that would decide it
    // another way is excluded. --adaptive is allowed with IN and leads to the same kind.
    input->excludes(command->gammaOption)->excludes(gain)->excludes(mean);
    mean->needs(adaptive);
    app->add_flag("--csv", options.csv, "print CSV (input,output) instead of two columns");
    app->add_option("--plot", options.plot,
                    "also draw the curve into FILE.svg, FILE.png or FILE.pdf");
    AddVerbosityOptions(app, &options.quiet, &options.verbose);
    app->footer(kFooter);
}

int RunCurveCommand(const CurveCommand& command) {
    CurveOptions options = command.options;
    std::string error;
    if (!ParseRawFrameOptions(command.raw, &options.raw, &error))
        return Complain(kExitUsage, error);
    ToneRequest request;
    // IN counts as a request for the adaptive curve even without --adaptive, including "-" for
    // standard input. The mean is not put into the request; it travels in `options`.
    if (options.adaptive || !options.input.empty()) {
        request.kind = ToneKind::AdaptiveGtm;
    } else if (command.gammaOption->count() > 0) {
        request.kind = ToneKind::FixedGtm;
        request.gamma = options.gamma;
        request.gain = options.gain;
    } else {
        return Complain(kExitUsage,
                        "curve needs IN, --adaptive [--mean M] or --gamma G [--gain K]");
    }
    return RunCurve(options, request);
}

// stats has its own list, without codes 1, 6 and 7 of kFooter, which speak of a mapped output that
// stats does not write.
const char* const kStatsFooter =
    "Exit codes:\n"
    "  0  success\n"
    "  2  bad usage\n"
    "  3  bad or unreadable input (missing, empty, truncated, malformed, or above the size "
    "limits)\n"
    "  4  a table or the plot not written, or standard output cannot be written\n"
    "  5  the library rejected the request (SWResultInvalidArg)\n"
    "  128+N  ended by signal N (SIGINT, SIGTERM, SIGHUP); nothing half-written is left";

// The stats command: the adaptive GTM's own report of every frame.
struct StatsCommand {
    CLI::App* app = nullptr;
    StatsOptions options;
    RawFrameText raw;
    std::string margin;  // --margin as given; empty for the default
    std::string frames;  // --frames as given
};

void AddStatsCommand(CLI::App* parent, StatsCommand* command) {
    command->app = parent->add_subcommand(
        "stats", "per-frame adaptive GTM statistics of sequences: table, plot and summary");
    CLI::App* app = command->app;
    StatsOptions& options = command->options;
    app->add_option("input", options.inputs,
                    "inputs in order: raw sequences with --format, else y4m sequences and PGM "
                    "(P5) or PNG files; - reads standard input")
        ->required();
    AddRawFrameOptions(app, &command->raw, "raw input format");
    app->add_option("--jobs", options.jobs,
                    "threads calling the library (default " + std::to_string(DefaultJobs()) +
                        "; reading bounds the speed: more help only frames of more than about "
                        "20 MB, as in gtm --help)")
        ->check(WholeNumberCheck(1, 1024, "--jobs 4"));
    app->add_option("--csv", options.csv, "write the per-frame table as CSV to FILE (- stdout)");
    app->add_option("--json", options.json, "write the per-frame table as JSON to FILE (- stdout)");
    app->add_option("--plot", options.plot, "draw the timeline into FILE.svg, .png or .pdf");
    AddFramesOption(app, &command->frames, "of each sequence are mapped and reported");
    // No CLI11 check here; Main passes the text to ParseMargin after the parse.
    app->add_option("--margin", command->margin,
                    "near_step when the mean luma is within D of a step (default 2)");
    // Registered by hand rather than through AddVerbosityOptions, as stats offers no --verbose.
    app->add_flag("--quiet", options.quiet, "print nothing but errors (no summary, no progress)");
    app->footer(kStatsFooter);
}

// --margin: a distance in luma levels of 0 or more; empty keeps the default.
bool ParseMargin(const std::string& text, double* margin, std::string* error) {
    // *margin is left untouched, so the value already in StatsOptions stays in force.
    if (text.empty()) return true;
    char* end = nullptr;
    *margin = std::strtod(text.c_str(), &end);
    // Three tests: strtod must have used the whole text ("2x" stops at x), the value must not be
    // negative, and it must be finite. NaN fails the comparison, while "inf" and an overflowing
    // 1e999 pass it and are caught by isfinite.
    if (*end == '\0' && *margin >= 0.0 && std::isfinite(*margin)) return true;
    *error =
        "--margin needs a distance in luma levels of 0 or more (for example --margin 2), not '" +
        text + "'";
    return false;
}

// Separates negative values from options: -3 and -.5 are numbers, while -x and a lone - are not.
// Only the character after the minus is examined.
bool LooksLikeNumber(const std::string& word) {
    return word.size() > 1 && word[0] == '-' &&
           (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

// The first word of the command line that is an option `app` does not
// know ("--gama", "-x"), with the closest one it does; empty if none.
std::string UnknownOptionMessage(const CLI::App* app, int argc, char** argv, int first) {
    std::vector<std::string> names;
    // CLI11 returns names without their dashes, so these are put back to match the words of the
    // command line. A positional has neither kind of name and adds nothing.
    for (const CLI::Option* option : app->get_options()) {
        for (const auto& name : option->get_lnames()) names.push_back("--" + name);
        for (const auto& name : option->get_snames()) names.push_back("-" + name);
    }
    for (int i = first; i < argc; ++i) {
        std::string word = argv[i];
        // After -- the words are positionals, even those that begin with a dash.
        if (word == "--") break;
        // A lone - stands for standard input or output, and a negative number is some option's
        // value; neither is a misspelling.
        if (word.size() < 2 || word[0] != '-' || LooksLikeNumber(word)) continue;
        // --gama=2.2 is compared as --gama. Without an = find returns npos, and substr then keeps
        // the whole word.
        word = word.substr(0, word.find('='));
        if (std::find(names.begin(), names.end(), word) != names.end()) continue;
        // The dashes count as letters for the limit: --gama has 6, which allows max(2, 6 / 3) = 2
        // edits, and --gamma is one away.
        const std::string closest = Closest(word, names);
        return "unknown option " + word +
               (closest.empty() ? " (see --help)" : "; did you mean " + closest + "?");
    }
    return "";
}

// CLI11 reports its errors as exceptions; they become one line and exit 2.
int ParseOrExit(CLI::App* app, int argc, char** argv, bool* parsed) {
    *parsed = false;
    // Help and version requests derive from ParseError in CLI11, so they have to be caught before
    // it. exit() prints their text and returns 0, and *parsed stays false so that Main runs no
    // command.
    try {
        app->parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app->exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app->exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app->exit(e);
    } catch (const CLI::ParseError& e) {
        // A misspelt option is named as such, rather than as whatever CLI11
        // made of it (often "unexpected positional arguments").
        CLI::App* command = nullptr;
        // The empty filter lists every subcommand; without an argument CLI11 would list only those
        // it had parsed, which cannot be relied on after a failed parse. The command is recognised
        // only as the first word.
        for (CLI::App* sub : app->get_subcommands({}))
            if (argc > 1 && sub->get_name() == argv[1]) command = sub;
        // Searches the options of the named command from argv[2] on, or the tool's own from
        // argv[1] on when the first word names no command.
        const std::string unknown = UnknownOptionMessage(command != nullptr ? command : app, argc,
                                                         argv, command != nullptr ? 2 : 1);
        if (!unknown.empty()) return Complain(kExitUsage, unknown);
        // No misspelt option was found, so CLI11's own message is used, cut to its first line to
        // keep the report to one line.
        std::string message = e.what();
        const size_t end = message.find('\n');
        if (end != std::string::npos) message.resize(end);
        return Complain(kExitUsage, message + " (see --help)");
    }
    *parsed = true;
    return kExitOk;
}

int Main(int argc, char** argv) {
    CLI::App app{"vornswproc: tone-maps the luma plane of frames with libvornswprocessalgo"};
    // Exactly one command per run, which lets Main treat curve as the remaining case after gtm,
    // ltm, stats and tune.
    app.require_subcommand(1);
    app.footer(kFooter);
    app.set_version_flag("--version",
                         std::string("vornswproc ") + VORN_SWPROCESSALGO_VERSION_STRING,
                         "print the version of the tool and its library, and exit");
    // These structs receive the parsed values and are read after the parse, so they live in Main
    // itself and are registered before ParseOrExit.
    GtmCommand gtm;
    LtmCommand ltm;
    CurveCommand curve;
    AddGtmCommand(&app, &gtm);
    AddLtmCommand(&app, &ltm);
    AddCurveCommand(&app, &curve);
    StatsCommand stats;
    AddStatsCommand(&app, &stats);
    TuneCommand tune;
    AddTuneCommand(&app, &tune);

    // A word that is neither a command nor an option gets a plain message.
    const std::string command = argc > 1 ? argv[1] : "";
    // The command names appear here, in the call to Closest and in the message; a new command has
    // to be added to all three. A missing or empty first word goes on to the parser.
    if (!command.empty() && command[0] != '-' && command != "gtm" && command != "ltm" &&
        command != "curve" && command != "stats" && command != "tune") {
        // crve has 4 letters and so a limit of 2; curve is one edit away and is offered. foo is at
        // least 3 edits from each of the five and gets no suggestion.
        const std::string closest = Closest(command, {"gtm", "ltm", "curve", "stats", "tune"});
        return Complain(kExitUsage, "unknown command '" + command + "'" +
                                        (closest.empty() ? "" : "; did you mean " + closest + "?") +
                                        " (commands: gtm, ltm, curve, stats, tune; see --help)");
    }
    bool parsed = false;
    const int code = ParseOrExit(&app, argc, argv, &parsed);
    if (!parsed) {
        std::string error;  // --help goes to stdout, which may fail too
        // CloseStdout runs whatever the code is, but its failure replaces only a success: a usage
        // error keeps its own code.
        return !CloseStdout(&error) && code == kExitOk ? Complain(kExitOutput, error) : code;
    }

    // Installed after the parse and before a command runs, so the handlers are in place by the
    // time outputs are opened.
    HandleSignals();
    int result = kExitOk;
    std::string written;  // the output a failure on standard output does not undo
    if (gtm.app->parsed() || ltm.app->parsed()) {
        const FileOptions& files = gtm.app->parsed() ? gtm.files : ltm.files;
        result = gtm.app->parsed() ? RunGtmCommand(gtm) : RunLtmCommand(ltm);
        // The results after which OUT exists: success, a failure reported by the library, and a
        // report or side file that could not be written.
        if (result == kExitOk || result == kExitLibraryFailed || result == kExitReport ||
            result == kExitSideOutput)
            written = files.out;
    } else if (stats.app->parsed()) {
        StatsOptions options = stats.options;
        std::string error;
        // The && chain stops at the first failure, so `error` holds that one message and RunStats
        // runs only when all three texts were understood.
        result =
            ParseRawFrameOptions(stats.raw, &options.raw, &error) &&
                    ParseMargin(stats.margin, &options.margin, &error) &&
                    (stats.frames.empty() || ParseFrameRange(stats.frames, &options.frames, &error))
                ? RunStats(options)
                : Complain(kExitUsage, error);
    } else if (tune.app->parsed()) {
        result = RunTuneCommand(tune);
    } else {
        result = RunCurveCommand(curve);
    }
    // Standard output is an output: what was printed to it must have arrived.
    std::string error;
    // A failed close turns success or a library failure into an output error; other results
    // already report a failure and keep their code.
    if (!CloseStdout(&error) && (result == kExitOk || result == kExitLibraryFailed)) {
        // The addition tells the user that OUT itself was written; it is left out when OUT was
        // standard output, the very stream that failed.
        if (!written.empty() && !WritesStandardOutput(written))
            error += " (the output " + OutputName(written) + " is written)";
        return Complain(kExitOutput, error);
    }
    return result;
}

}  // namespace
}  // namespace VornTool

int main(int argc, char** argv) {
    return VornTool::Main(argc, argv);
}
