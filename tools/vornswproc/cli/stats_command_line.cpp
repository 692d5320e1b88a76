// The command line of stats (see stats_command_line.h).
#include "cli/stats_command_line.h"

#include <cmath>
#include <cstdlib>

#include "cli/option_checks.h"
#include "cli/shared_options.h"
#include "commands/console.h"
#include "commands/frame_range.h"
#include "commands/sequence.h"
#include "files/exit_codes.h"

namespace VornTool {
namespace {

// Stats has its own footer because its codes differ from kFooter: it never lists 1, 6 or 7, and 4
// covers its tables and plot.
const char* const kStatsFooter =
    "Exit codes:\n"
    "  0  success\n"
    "  2  bad usage\n"
    "  3  bad or unreadable input (missing, empty, truncated, malformed, or above the size "
    "limits)\n"
    "  4  a table or the plot not written, or standard output cannot be written\n"
    "  5  the library rejected the request (SWResultInvalidArg)\n"
    "  128+N  ended by signal N (SIGINT, SIGTERM, SIGHUP); nothing half-written is left";

// --margin: a distance in luma levels of 0 or more; empty keeps the default.
bool ParseMargin(const std::string& text, double* margin, std::string* error) {
    // *margin is left alone here, so the default that StatsOptions holds stays in force.
    if (text.empty()) return true;
    char* end = nullptr;
    *margin = std::strtod(text.c_str(), &end);
    // NaN fails the comparison with 0; infinity passes it and is stopped by isfinite, as is 1e999,
    // which strtod turns into infinity. Text such as 2px fails because end stops at the p.
    if (*end == '\0' && *margin >= 0.0 && std::isfinite(*margin)) return true;
    *error =
        "--margin needs a distance in luma levels of 0 or more (for example --margin 2), not '" +
        text + "'";
    // *margin has been overwritten by now, so the caller must not use it after a failure.
    return false;
}

}  // namespace

// The options are bound to the fields of *command, so it must stay at the same address until the
// parse is done. RunStatsCommand is to be called after that.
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
    // The check refuses 0, so a job count below 1 cannot come from the command line.
    app->add_option("--jobs", options.jobs,
                    "threads calling the library (default " + std::to_string(DefaultJobs()) +
                        "; reading bounds the speed: more help only frames of more than about "
                        "20 MB, as in gtm --help)")
        ->check(WholeNumberCheck(1, 1024, "--jobs 4"));
    app->add_option("--csv", options.csv, "write the per-frame table as CSV to FILE (- stdout)");
    app->add_option("--json", options.json, "write the per-frame table as JSON to FILE (- stdout)");
    app->add_option("--plot", options.plot, "draw the timeline into FILE.svg, .png or .pdf");
    AddFramesOption(app, &command->frames, "of each sequence are mapped and reported");
    app->add_option("--margin", command->margin,
                    "near_step when the mean luma is within D of a step (default 2)");
    app->add_flag("--quiet", options.quiet, "print nothing but errors (no summary, no progress)");
    app->footer(kStatsFooter);
}

int RunStatsCommand(const StatsCommand& command) {
    // A copy, because the command is const and the parsers below fill in the raw layout, the
    // margin and the frame range.
    StatsOptions options = command.options;
    std::string error;
    // The parsers run in this order and stop at the first that fails, so error holds that one's
    // message. RunStats is reached only when all of them succeed.
    return ParseRawFrameOptions(command.raw, &options.raw, &error) &&
                   ParseMargin(command.margin, &options.margin, &error) &&
                   (command.frames.empty() ||
                    ParseFrameRange(command.frames, &options.frames, &error))
               ? RunStats(options)
               : Complain(kExitUsage, error);
}

}  // namespace VornTool
