// The command line of gtm and ltm: their options (the files, the raw
// layout, --jobs, --frames, --report, and each command's own), turned into
// the plain FileOptions and ToneRequest that commands/file_command runs.
#ifndef VORNSWPROC_FILE_COMMAND_LINE_H
#define VORNSWPROC_FILE_COMMAND_LINE_H

#include <CLI/CLI.hpp>

#include <string>

#include "commands/file_command.h"
#include "formats/raw_options.h"
#include "tonemap/tone_request.h"

namespace VornTool {

// The gtm command: adaptive, or fixed with --gamma and --gain.
struct GtmCommand {
    CLI::App* app = nullptr;
    FileOptions files;
    RawFrameText raw;
    std::string frames;       // --frames as given
    std::string reportFrame;  // --report-frame as given
    bool adaptive = false;
    float gamma = 1.0f;
    float gain = 1.0f;
    CLI::Option* gammaOption = nullptr;
};

void AddGtmCommand(CLI::App* parent, GtmCommand* command);
// The process exit code.
int RunGtmCommand(const GtmCommand& command);

// The ltm command: the library validates and reports the parameters.
struct LtmCommand {
    CLI::App* app = nullptr;
    FileOptions files;
    RawFrameText raw;
    std::string frames;  // --frames as given
    ToneRequest request;
    std::string grid = "8x8";
};

void AddLtmCommand(CLI::App* parent, LtmCommand* command);
// The process exit code.
int RunLtmCommand(const LtmCommand& command);

}  // namespace VornTool

#endif  // VORNSWPROC_FILE_COMMAND_LINE_H
