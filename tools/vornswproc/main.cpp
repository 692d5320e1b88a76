// vornswproc: runs the library's tone mapping on PGM, PNG and raw YUV frames.
// Every pixel goes through SWAlgoProcess; the tool adds file formats,
// sequences, pictures and exit codes. This file holds the command line.
#include <CLI/CLI.hpp>

#include <string>

#include "commands.h"
#include "exit_codes.h"
#include "file_util.h"

namespace VornTool {
namespace {

// Set as the footer of the app and of its three subcommands. The codes are plain text here, so a
// changed constant in exit_codes.h has to be changed in this text as well.
const char* const kExitCodeHelp =
    "Exit codes:\n"
    "  0  success\n"
    "  1  the library returned SWResultFailed (output still written, as the library wrote it)\n"
    "  2  bad usage\n"
    "  3  bad or unreadable input (missing, truncated, malformed, or above the size limits)\n"
    "  4  output not written\n"
    "  5  the library rejected the request (SWResultInvalidArg); no output written";

// CLI11 keeps the addresses of the fields given here and fills them during parse, so *options has
// to stay in place until parsing is over. Fields whose option is absent keep the value they had.
void AddFileOptions(CLI::App* command, FileOptions* options, bool withReport) {
    command->add_option("input", options->in, "input frame: PGM (P5), PNG, or raw with --format")
        ->required();
    command
        ->add_option("output", options->out,
                     "output file: PGM or PNG as its name says (.pgm, .png), else the "
                     "input's format")
        ->required();
    command
        ->add_option("--format", options->format,
                     "raw input format: y8, nv12, nv21 or i420 (PGM and PNG are recognised "
                     "by their contents)")
        ->check(CLI::IsMember({"y8", "nv12", "nv21", "i420"}));
    command->add_option("--size", options->size, "raw frame size WxH (required with --format)");
    command->add_option("--stride", options->stride,
                        "raw luma row pitch in bytes (default: the width)");
    // The range applies to a value that was typed: 0 or 2000 ends as a usage error with exit code
    // 2, and leaving the option out skips the check.
    command
        ->add_option("--jobs", options->jobs,
                     "threads for multi-frame files (default: the machine's cores)")
        ->check(CLI::Range(1, 1024));
    command->add_flag("--quiet", options->quiet, "silence the library's log lines");
    command->add_flag("--in-place", options->inPlace,
                      "ask the library to map the plane over itself");
    // Only gtm passes true, so --report given to ltm is an unknown option to the parser.
    if (withReport)
        command->add_option("--report", options->reportDir,
                            "write before/after, histograms and curve (SVG and PNG) into DIR");
    command->footer(kExitCodeHelp);
}

// The gtm command: adaptive, or fixed with --gamma and --gain.
struct GtmCommand {
    CLI::App* app = nullptr;
    FileOptions files;
    bool adaptive = false;
    float gamma = 1.0f;
    float gain = 1.0f;
    // Tells a typed --gamma from a missing one, which the value cannot do: 1 is both the default
    // and a gamma the user may ask for. The app owns the option.
    CLI::Option* gammaOption = nullptr;
};

void AddGtmCommand(CLI::App* parent, GtmCommand* command) {
    command->app = parent->add_subcommand("gtm", "global tone mapping, adaptive or fixed");
    CLI::App* app = command->app;
    AddFileOptions(app, &command->files, true);
    CLI::Option* adaptive = app->add_flag("--adaptive", command->adaptive,
                                          "derive gain and gamma from the frame's mean");
    command->gammaOption = app->add_option("--gamma", command->gamma, "fixed GTM gamma");
    CLI::Option* gain = app->add_option("--gain", command->gain, "fixed GTM gain (default 1)");
    // --adaptive together with --gamma or --gain fails in the parser. --gain alone passes it and
    // is turned down later by RunGtmCommand, which looks for --gamma.
    adaptive->excludes(command->gammaOption)->excludes(gain);
}

// Turns the parsed options into one request. --gain 2 without --gamma falls through to the last
// branch and ends as a usage error before RunFile is reached.
int RunGtmCommand(const GtmCommand& command) {
    ToneRequest request;
    if (command.adaptive) {
        request.kind = ToneKind::AdaptiveGtm;
    } else if (command.gammaOption->count() > 0) {
        request.kind = ToneKind::FixedGtm;
        request.gamma = command.gamma;
        request.gain = command.gain;
    } else {
        return Complain(kExitUsage, "gtm needs --adaptive or --gamma G [--gain K]");
    }
    request.inPlace = command.files.inPlace;
    return RunFile(command.files, request);
}

// The ltm command: the library validates and reports the parameters.
struct LtmCommand {
    CLI::App* app = nullptr;
    FileOptions files;
    // The parser writes contrast, gray point and clip limit straight into this request; the grid
    // waits as text until RunLtmCommand splits it.
    ToneRequest request;
    std::string grid = "8x8";
};

void AddLtmCommand(CLI::App* parent, LtmCommand* command) {
    command->app =
        parent->add_subcommand("ltm", "local tone mapping (validated, plane passed through)");
    CLI::App* app = command->app;
    ToneRequest& request = command->request;
    request.kind = ToneKind::Ltm;
    AddFileOptions(app, &command->files, false);
    app->add_option("--contrast", request.contrast, "contrast factor (default 1)");
    app->add_option("--gray-point", request.grayPoint, "normalized gray point (default 0.5)");
    app->add_option("--clip-limit", request.clipLimit, "clip limit (default 2)");
    app->add_option("--grid", command->grid, "grid size XxY (default 8x8)");
}

int RunLtmCommand(const LtmCommand& command) {
    ToneRequest request = command.request;
    if (!ParsePair(command.grid, true, &request.gridX, &request.gridY))
        return Complain(kExitUsage,
                        "--grid needs XxY, for example 8x8, not '" + command.grid + "'");
    request.inPlace = command.files.inPlace;
    return RunFile(command.files, request);
}

// The curve command: the library's table, printed and plotted.
struct CurveCommand {
    CLI::App* app = nullptr;
    CurveOptions options;
    CLI::Option* gammaOption = nullptr;
};

void AddCurveCommand(CLI::App* parent, CurveCommand* command) {
    command->app = parent->add_subcommand("curve", "print the library's GTM tone curve");
    CLI::App* app = command->app;
    CurveOptions& options = command->options;
    CLI::Option* adaptive = app->add_flag("--adaptive", options.adaptive,
                                          "the adaptive curve for the mean given by --mean");
    CLI::Option* mean =
        app->add_option("--mean", options.mean, "mean luma for --adaptive (default 50)");
    command->gammaOption = app->add_option("--gamma", options.gamma, "fixed GTM gamma");
    CLI::Option* gain = app->add_option("--gain", options.gain, "fixed GTM gain (default 1)");
    adaptive->excludes(command->gammaOption)->excludes(gain);
    // --mean without --adaptive is a parse error, so a fixed curve cannot be asked for together
    // with a mean.
    mean->needs(adaptive);
    app->add_flag("--csv", options.csv, "print CSV (input,output) instead of two columns");
    app->add_option("--plot", options.plot, "also draw the curve into FILE.svg");
    app->add_flag("--quiet", options.quiet, "silence the library's log lines");
    app->footer(kExitCodeHelp);
}

// The mean is not part of the request; it reaches RunCurve inside options. The checks on adaptive
// and --gamma match those of RunGtmCommand.
int RunCurveCommand(const CurveCommand& command) {
    const CurveOptions& options = command.options;
    ToneRequest request;
    if (options.adaptive) {
        request.kind = ToneKind::AdaptiveGtm;
    } else if (command.gammaOption->count() > 0) {
        request.kind = ToneKind::FixedGtm;
        request.gamma = options.gamma;
        request.gain = options.gain;
    } else {
        return Complain(kExitUsage, "curve needs --adaptive [--mean M] or --gamma G [--gain K]");
    }
    return RunCurve(options, request);
}

// CLI11 reports its errors as exceptions; they become one line and exit 2.
int ParseOrExit(CLI::App* app, int argc, char** argv, bool* parsed) {
    *parsed = false;
    // The help exceptions derive from ParseError in CLI11, so they have to be caught first; the
    // other way round, --help would come out as a usage error.
    try {
        app->parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app->exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app->exit(e);
    } catch (const CLI::ParseError& e) {
        // Only the first line of the parser's text is kept: a two-line text is cut at its line
        // break before the hint is added.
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
    app.require_subcommand(1);
    app.footer(kExitCodeHelp);
    // Declared beside app in this function because app keeps pointers into all three until parse
    // has run.
    GtmCommand gtm;
    LtmCommand ltm;
    CurveCommand curve;
    AddGtmCommand(&app, &gtm);
    AddLtmCommand(&app, &ltm);
    AddCurveCommand(&app, &curve);

    // A word that is neither a command nor an option gets a plain message.
    const std::string command = argc > 1 ? argv[1] : "";
    // Runs before the parser, so "gmt" gives the list of commands instead of the parser's error.
    // An empty first word or one starting with a dash, such as --help, goes on to the parser. A
    // new subcommand has to be named here too, or it is refused.
    if (!command.empty() && command[0] != '-' && command != "gtm" && command != "ltm" &&
        command != "curve")
        return Complain(kExitUsage, "unknown command '" + command +
                                        "' (commands: gtm, ltm, curve; see --help)");
    bool parsed = false;
    const int code = ParseOrExit(&app, argc, argv, &parsed);
    // Help leaves through here as well, and with a code that can equal success, which is why
    // parsed is passed separately.
    if (!parsed) return code;

    RemoveTemporaryOnSignal();
    if (gtm.app->parsed()) return RunGtmCommand(gtm);
    if (ltm.app->parsed()) return RunLtmCommand(ltm);
    // require_subcommand(1) lets exactly one command through, so what is neither gtm nor ltm is
    // curve.
    return RunCurveCommand(curve);
}

}  // namespace
}  // namespace VornTool

int main(int argc, char** argv) {
    return VornTool::Main(argc, argv);
}
