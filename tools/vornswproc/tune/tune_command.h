// vornswproc tune IN DIR: writes DIR/index.html, a page that runs the
// library in the browser on IN's frames with the settings one picks there.
#ifndef VORNSWPROC_TUNE_COMMAND_H
#define VORNSWPROC_TUNE_COMMAND_H

#include <CLI/CLI.hpp>

#include <string>

#include "tune_frames.h"

namespace VornTool {

struct TuneCommand {
    CLI::App* app = nullptr;
    TuneInput input;
    std::string dir;
    bool adaptive = false;
    std::string gamma;  // as typed: the page shows it as given
    std::string gain;
    bool inPlace = false;
    bool quiet = false;
};

void AddTuneCommand(CLI::App* parent, TuneCommand* command);
// The process exit code.
int RunTuneCommand(const TuneCommand& command);

}  // namespace VornTool

#endif  // VORNSWPROC_TUNE_COMMAND_H
