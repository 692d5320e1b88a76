/*
 * Switches the library's log sink to capturing or to silence for the object's lifetime, hands
 * captured lines out on request, and puts the stderr sink back when destroyed.
 */
#include "log_relay.h"

#include <string>

#include "vorn/hostplatform.h"

namespace VornTool {

LogRelay::LogRelay(bool quiet) : quiet_(quiet) {
    VornHost::SetLogSink(quiet ? VornHost::LogSink::Silent : VornHost::LogSink::Capture);
    // Discards entries captured before this object existed, so the first PrintPending starts
    // empty.
    VornHost::TakeLogEntries();
}

LogRelay::~LogRelay() {
    VornHost::TakeLogEntries();
    VornHost::SetLogSink(VornHost::LogSink::Stderr);
}

size_t LogRelay::PrintPending(std::FILE* stream) {
    if (quiet_) return 0;
    const auto entries = VornHost::TakeLogEntries();
    for (const auto& entry : entries) {
        const std::string line = VornHost::FormatLogLine(entry);
        std::fprintf(stream, "%s\n", line.c_str());
    }
    std::fflush(stream);
    return entries.size();
}

size_t LogRelay::DropPending() {
    if (quiet_) return 0;
    return VornHost::TakeLogEntries().size();
}

}  // namespace VornTool
