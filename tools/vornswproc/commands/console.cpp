/*
 * Writes the tool's own lines to the C streams and condenses a library report into one line of
 * text. A Console silences the host log sink for as long as it lives and puts back the sink it
 * found, so nested ones must end in reverse order. SummaryLine prints nothing itself: callers hand
 * its text to Info.
 */
#include "commands/console.h"

#include "files/std_streams.h"

namespace VornTool {

Verbosity VerbosityOf(bool quiet, bool verbose) {
    return quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal;
}

int Complain(int code, const std::string& message) {
    std::fprintf(stderr, "vornswproc: %s\n", message.c_str());
    return code;
}

Console::Console(Verbosity verbosity, bool infoOnStderr)
    : verbosity_(verbosity),
      info_(infoOnStderr ? stderr : stdout),
      previousSink_(VornHost::GetLogSink()) {
    // Every library call is captured on its own thread; nothing may reach
    // stderr behind the tool's back (in the middle of a progress bar).
    VornHost::SetLogSink(VornHost::LogSink::Silent);
}

Console::~Console() {
    VornHost::SetLogSink(previousSink_);
}

void Console::Info(const std::string& line) {
    if (verbosity_ == Verbosity::Quiet) return;
    std::fprintf(info_, "%s\n", line.c_str());
    FlushStream(info_);
}

void Console::LibraryLines(const std::vector<VornHost::LogEntry>& lines) {
    if (!Verbose()) return;
    for (const auto& entry : lines)
        std::fprintf(stderr, "%s\n", VornHost::FormatLogLine(entry).c_str());
    std::fflush(stderr);
}

std::string SummaryLine(const std::string& what, const LibraryReport& report, bool unchanged) {
    std::string parts;
    // A float takes at most 47 characters in %f, so two with their labels need 109 and fit.
    char buffer[160];
    if (report.hasStats) {
        std::snprintf(buffer, sizeof buffer, "mean luma %f, ", double(report.meanLuma));
        parts += buffer;
    }
    if (report.hasStats || report.hasApplied) {
        std::snprintf(buffer, sizeof buffer, "gain %f, gamma %f, ", double(report.gain),
                      double(report.gamma));
        parts += buffer;
    }
    if (unchanged) parts += "the plane is unchanged, ";
    // Must come before the resize: size() - 2 would wrap around on an empty string.
    if (parts.empty()) return "";
    // Each part ends in ", ", so "gain 2.000000, gamma 1.100000, " loses its last two characters.
    parts.resize(parts.size() - 2);
    return what + ": " + parts;
}

}  // namespace VornTool
