// The command line of curve: the table for a mean or a fixed curve, or
// for the frame IN, turned into the CurveOptions that commands/curve_command
// runs.
#ifndef VORNSWPROC_CURVE_COMMAND_LINE_H
#define VORNSWPROC_CURVE_COMMAND_LINE_H

#include <CLI/CLI.hpp>

#include "commands/curve_command.h"
#include "formats/raw_options.h"

namespace VornTool {

// The curve command: the library's table, printed and plotted.
struct CurveCommand {
    CLI::App* app = nullptr;
    CurveOptions options;
    RawFrameText raw;
    CLI::Option* gammaOption = nullptr;
    CLI::Option* gainOption = nullptr;
    CLI::Option* meanOption = nullptr;
};

void AddCurveCommand(CLI::App* parent, CurveCommand* command);
// The process exit code.
int RunCurveCommand(const CurveCommand& command);

}  // namespace VornTool

#endif  // VORNSWPROC_CURVE_COMMAND_LINE_H
