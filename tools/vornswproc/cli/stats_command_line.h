// The command line of stats: its inputs, the raw layout, the tables and
// the plot, --frames and --margin, turned into the StatsOptions that
// commands/stats_command runs.
#ifndef VORNSWPROC_STATS_COMMAND_LINE_H
#define VORNSWPROC_STATS_COMMAND_LINE_H

#include <CLI/CLI.hpp>

#include <string>

#include "commands/stats_command.h"
#include "formats/raw_options.h"

namespace VornTool {

// The stats command: the adaptive GTM's own report of every frame.
struct StatsCommand {
    CLI::App* app = nullptr;
    StatsOptions options;
    RawFrameText raw;
    std::string margin;  // --margin as given; empty for the default
    std::string frames;  // --frames as given
};

void AddStatsCommand(CLI::App* parent, StatsCommand* command);
// The process exit code.
int RunStatsCommand(const StatsCommand& command);

}  // namespace VornTool

#endif  // VORNSWPROC_STATS_COMMAND_LINE_H
