// The diagnostic log and the trace markers of error reports.
#include "vornlog.h"

#include <stdarg.h>

#include <atomic>

#include "vornplatform.h"

namespace Vorn {

// Load-time values: every group at levels 0 to 3, none above; no debug file;
// system log on; no trace markers. Constant-initialised, no code at load.
LogConfigRecord LogConfig = {
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0},
    nullptr,
    1,
};

TraceConfigRecord TraceConfig = {0, 0};

void Log::LogSystem(uint32_t level, const char* format, ...) {
    // A line the system log would drop is not formatted for it: the
    // formatting is a large part of a call on a small plane.
    const bool toSystemLog = LogConfig.toSystemLog == 1 && OsUtils::SystemLogTakes(level);
    FILE* const logFile = LogConfig.logFile;
    if (!toSystemLog && logFile == nullptr) return;

    char line[kLogLineSize];
    va_list args;
    va_start(args, format);
    OsUtils::VSNPrintF(line, sizeof(line), format, args);  // a longer text is cut
    va_end(args);

    if (toSystemLog) OsUtils::LogSystem(level, line);
    if (logFile != nullptr) {
        // Zeroed so that a failed clock query still prints a defined stamp.
        VornDateTime now = {};
        OsUtils::GetDateTime(&now);
        OsUtils::FPrintF(logFile, "%02d-%02d %02d:%02d:%02d:%03d %s\n", now.month, now.dayOfMonth,
                         now.hours, now.minutes, now.seconds,
                         static_cast<int>(static_cast<uint32_t>(now.microseconds) / 1000u), line);
    }
}

const char* Log::GetFileName(const char* path) {
    return OsUtils::GetFileName(path);
}

namespace {

bool TraceCategoryEnabled() {
    if (!atrace_is_ready.load(std::memory_order_acquire)) atrace_setup();
    return (atrace_enabled_tags & kTraceCategoryMask) != 0;
}

}  // namespace

void EmitTraceMarker(const char* text) {
    // Each check reads the platform state afresh, as tracing may be switched
    // on or off between the two halves of the slice.
    if (TraceCategoryEnabled()) atrace_begin_body(text);
    if (TraceCategoryEnabled()) atrace_end_body();
}

}  // namespace Vorn
