// The command line of curve (see curve_command_line.h).
#include "cli/curve_command_line.h"

#include "cli/option_checks.h"
#include "cli/shared_options.h"
#include "commands/console.h"
#include "files/exit_codes.h"
#include "tonemap/tone_request.h"

namespace VornTool {
namespace {

// "--gamma 2.2": the option as it was given.
std::string Given(const CLI::Option* option) {
    // front() needs at least one result, so callers test count() > 0 before asking for this text.
    return option->get_name() + " " + option->results().front();
}

// The options that ask for another curve than the one given by IN or
// --adaptive, refused in the tool's words with the command that gives
// the curve they ask for; empty when the options agree.
std::string CurveOptionsClash(const CurveCommand& command) {
    const CLI::Option* mean = command.meanOption;
    const bool input = !command.options.input.empty();
    // With IN set, --gamma is tested before --gain, so when both are given the message names
    // --gamma.
    for (const CLI::Option* fixed : {command.gammaOption, command.gainOption})
        if (input && fixed->count() > 0)
            return "curve IN prints the adaptive curve of IN's frame, which takes no " +
                   Given(fixed) + ": drop " + fixed->get_name() +
                   " for that curve, or IN for the fixed one (curve --gamma G [--gain K])";
    if (input && mean->count() > 0)
        return "curve IN prints the adaptive curve at the mean of IN's frame, which takes no " +
               Given(mean) +
               ": drop --mean for that curve, or IN for the one at that mean "
               "(curve --adaptive " +
               Given(mean) + ")";
    // IN together with --mean has already returned, so here the mean stands without IN and only
    // the missing --adaptive is left to report.
    if (mean->count() > 0 && !command.options.adaptive)
        return Given(mean) +
               " is the mean of the adaptive curve: give --adaptive too (curve "
               "--adaptive " +
               Given(mean) + ")";
    return "";
}

}  // namespace

// CLI11 keeps references to the fields bound here and fills them during the parse, so `command`
// has to stay at the same address until then.
void AddCurveCommand(CLI::App* parent, CurveCommand* command) {
    command->app = parent->add_subcommand("curve", "print the library's GTM tone curve");
    CLI::App* app = command->app;
    CurveOptions& options = command->options;
    app->add_option("input", options.input,
                    "the adaptive curve the library applies to this image's or sequence's "
                    "first frame (PGM, PNG or y4m, or raw with --format; - reads standard "
                    "input) instead of the one for --mean");
    AddRawFrameOptions(app, &command->raw, "raw input format (for IN)");
    CLI::Option* adaptive = app->add_flag("--adaptive", options.adaptive,
                                          "the adaptive curve for the mean given by --mean");
    // The option pointer is kept because options.mean holds a value whether or not --mean was
    // typed; count() tells the two apart.
    command->meanOption =
        app->add_option("--mean", options.mean, "mean luma for --adaptive (default 50)")
            ->check(NumberCheck("--mean 40"));
    command->gammaOption = app->add_option("--gamma", options.gamma, "fixed GTM gamma")
                               ->check(NumberCheck("--gamma 2.2"));
    command->gainOption = app->add_option("--gain", options.gain, "fixed GTM gain (default 1)")
                              ->check(NumberCheck("--gain 1.5"));
    // An exclusion works in both directions and fails the parse itself. Clashes with IN are left
    // to CurveOptionsClash, which runs afterwards and can word the remedy.
    adaptive->excludes(command->gammaOption)->excludes(command->gainOption);
    app->add_flag("--csv", options.csv, "print CSV (input,output) instead of two columns");
    app->add_option("--plot", options.plot,
                    "also draw the curve into FILE.svg, FILE.png or FILE.pdf");
    AddVerbosityOptions(app, &options.quiet, &options.verbose);
    app->footer(kFooter);
}

int RunCurveCommand(const CurveCommand& command) {
    // `command` is const, so the raw layout is parsed into a copy.
    CurveOptions options = command.options;
    // Checked before the raw layout, so clashing options are reported ahead of a malformed layout.
    std::string error = CurveOptionsClash(command);
    if (!error.empty()) return Complain(kExitUsage, error);
    if (!ParseRawFrameOptions(command.raw, &options.raw, &error))
        return Complain(kExitUsage, error);
    ToneRequest request;
    // IN alone selects the adaptive kind, even without --adaptive. --gamma must be present for the
    // fixed kind: --gain by itself ends in the usage message.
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

}  // namespace VornTool
