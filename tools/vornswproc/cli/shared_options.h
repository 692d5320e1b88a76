// The options several commands of the command line share, defined once:
// the raw frame layout (--format, --size, --stride, the plane layout and
// --layout), --frames, --quiet and --verbose, and the help's footer of exit
// codes.
#ifndef VORNSWPROC_SHARED_OPTIONS_H
#define VORNSWPROC_SHARED_OPTIONS_H

#include <CLI/CLI.hpp>

#include <string>

#include "formats/raw_options.h"

namespace VornTool {

// The footer of gtm's, ltm's, curve's and the tool's --help: what the
// library's ERROR lines are, and the exit codes.
extern const char* const kFooter;

// --quiet and --verbose, which exclude each other.
void AddVerbosityOptions(CLI::App* command, bool* quiet, bool* verbose);

// --format, --size, --stride and the plane layout options, as text until
// ParseRawFrameOptions makes numbers of them.
void AddRawFrameOptions(CLI::App* command, RawFrameText* raw, const std::string& formatWhat);

// --frames A:B, as text until ParseFrameRange makes a range of it.
void AddFramesOption(CLI::App* command, std::string* frames, const std::string& what);

}  // namespace VornTool

#endif  // VORNSWPROC_SHARED_OPTIONS_H
