// The checks of the command line's values, so that a value the tool cannot
// take is answered in the tool's words: what the option needs, an example,
// and the value given ("--gamma: needs a number, for example --gamma 2.2,
// not 'bright'"), before CLI11 would convert it.
#ifndef VORNSWPROC_OPTION_CHECKS_H
#define VORNSWPROC_OPTION_CHECKS_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace VornTool {

// A decimal number (as strtod reads it, whole); `example` is shown.
CLI::Validator NumberCheck(const std::string& example);
// A whole number from lowest to highest.
CLI::Validator WholeNumberCheck(int64_t lowest, int64_t highest, const std::string& example);
// A byte count: decimal digits only (no sign, which CLI11 would wrap).
CLI::Validator ByteCountCheck(const std::string& example);
// A frame number, counted from 0 as --frames counts them.
CLI::Validator FrameNumberCheck(const std::string& example);
// A row pitch above 0 (checked against the width once the layout is made).
CLI::Validator StrideCheck();
// --frames given an empty value, which is no range (ParseFrameRange reads
// every other value, and refuses what is not one).
CLI::Validator FramesCheck();

}  // namespace VornTool

#endif  // VORNSWPROC_OPTION_CHECKS_H
