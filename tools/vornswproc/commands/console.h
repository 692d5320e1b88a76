// Where the tool's own lines go, and which of the library's lines are shown.
//
// The library reports its statistics and the parameters it applies at ERROR
// level by design, so on a terminal every successful call looks like a
// failure. The tool captures each call's lines on the calling thread and
// prints one summary line of them instead; the lines themselves only with
// --verbose. --quiet leaves the tool's error messages alone.
#ifndef VORNSWPROC_CONSOLE_H
#define VORNSWPROC_CONSOLE_H

#include <cstdio>
#include <string>
#include <vector>

#include "tonemap/library_report.h"
#include "vorn/hostplatform.h"

namespace VornTool {

enum class Verbosity { Quiet, Normal, Verbose };
// --quiet wins over --verbose.
Verbosity VerbosityOf(bool quiet, bool verbose);

// Prints "vornswproc: <message>" on stderr and returns code.
int Complain(int code, const std::string& message);

class Console {
public:
    // infoOnStderr: stdout carries an output, so the tool's lines go to stderr.
    Console(Verbosity verbosity, bool infoOnStderr);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool Verbose() const { return verbosity_ == Verbosity::Verbose; }
    // One line of the tool's own (result:, frames:, the summary), unless quiet.
    void Info(const std::string& line);
    // The library's lines as the host platform layer formats them, with --verbose.
    void LibraryLines(const std::vector<VornHost::LogEntry>& lines);

private:
    Verbosity verbosity_;
    std::FILE* info_;
    VornHost::LogSink previousSink_;
};

// "library: mean luma 50.000000, gain 2.000000, gamma 1.100000" and
// ", the plane is unchanged" when the mapping left it as it was; `what`
// replaces "library" (for example "library, first frame"). Empty when the
// library reported nothing and changed the plane.
std::string SummaryLine(const std::string& what, const LibraryReport& report, bool unchanged);

}  // namespace VornTool

#endif  // VORNSWPROC_CONSOLE_H
