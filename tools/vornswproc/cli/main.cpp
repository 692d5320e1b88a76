// vornswproc's command line: CLI11 turns the words into the plain option
// structs of the commands (commands/), which run the library's tone mapping
// on PGM, PNG, y4m and raw YUV frames. This file makes the commands'
// options (each command's in its own file of cli/), answers a misspelt
// command or option, and runs the command parsed. Nothing below cli/ sees
// argv.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cli/closest_word.h"
#include "cli/curve_command_line.h"
#include "cli/file_command_line.h"
#include "cli/shared_options.h"
#include "cli/stats_command_line.h"
#include "commands/console.h"
#include "commands/file_command.h"
#include "files/exit_codes.h"
#include "files/output_signals.h"
#include "files/output_target.h"
#include "files/std_streams.h"
#include "tune_command.h"
#include "vorn/swprocessalgo_version.h"

namespace VornTool {
namespace {

bool LooksLikeNumber(const std::string& word) {
    return word.size() > 1 && word[0] == '-' &&
           (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

// The first word of the command line that is an option `app` does not
// know ("--gama", "-x"), with the closest one it does; empty if none.
std::string UnknownOptionMessage(const CLI::App* app, int argc, char** argv, int first) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app->get_options()) {
        for (const auto& name : option->get_lnames()) names.push_back("--" + name);
        for (const auto& name : option->get_snames()) names.push_back("-" + name);
    }
    for (int i = first; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--") break;
        if (word.size() < 2 || word[0] != '-' || LooksLikeNumber(word)) continue;
        word = word.substr(0, word.find('='));
        if (std::find(names.begin(), names.end(), word) != names.end()) continue;
        const std::string closest = Closest(word, names);
        return "unknown option " + word +
               (closest.empty() ? " (see --help)" : "; did you mean " + closest + "?");
    }
    return "";
}

// CLI11 reports its errors as exceptions; they become one line and exit 2.
int ParseOrExit(CLI::App* app, int argc, char** argv, bool* parsed) {
    *parsed = false;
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
        for (CLI::App* sub : app->get_subcommands({}))
            if (argc > 1 && sub->get_name() == argv[1]) command = sub;
        const std::string unknown = UnknownOptionMessage(command != nullptr ? command : app, argc,
                                                         argv, command != nullptr ? 2 : 1);
        if (!unknown.empty()) return Complain(kExitUsage, unknown);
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
    app.footer(kFooter);
    app.set_version_flag("--version",
                         std::string("vornswproc ") + VORN_SWPROCESSALGO_VERSION_STRING,
                         "print the version of the tool and its library, and exit");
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
    if (!command.empty() && command[0] != '-' && command != "gtm" && command != "ltm" &&
        command != "curve" && command != "stats" && command != "tune") {
        const std::string closest = Closest(command, {"gtm", "ltm", "curve", "stats", "tune"});
        return Complain(kExitUsage, "unknown command '" + command + "'" +
                                        (closest.empty() ? "" : "; did you mean " + closest + "?") +
                                        " (commands: gtm, ltm, curve, stats, tune; see --help)");
    }
    bool parsed = false;
    const int code = ParseOrExit(&app, argc, argv, &parsed);
    if (!parsed) {
        std::string error;  // --help goes to stdout, which may fail too
        return !CloseStdout(&error) && code == kExitOk ? Complain(kExitOutput, error) : code;
    }

    HandleSignals();
    int result = kExitOk;
    std::string written;  // the output a failure on standard output does not undo
    if (gtm.app->parsed() || ltm.app->parsed()) {
        const FileOptions& files = gtm.app->parsed() ? gtm.files : ltm.files;
        result = gtm.app->parsed() ? RunGtmCommand(gtm) : RunLtmCommand(ltm);
        if (result == kExitOk || result == kExitLibraryFailed || result == kExitReport ||
            result == kExitSideOutput)
            written = files.out;
    } else if (stats.app->parsed()) {
        result = RunStatsCommand(stats);
    } else if (tune.app->parsed()) {
        result = RunTuneCommand(tune);
    } else {
        result = RunCurveCommand(curve);
    }
    // Standard output is an output: what was printed to it must have arrived.
    std::string error;
    if (!CloseStdout(&error) && (result == kExitOk || result == kExitLibraryFailed)) {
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
