// The diagnostic log, its process-wide configuration and the report step that
// turns one message of an operator into a log line and, for errors, a
// zero-length system-trace slice.
#ifndef VORN_LOG_H
#define VORN_LOG_H

#include <stdint.h>
#include <stdio.h>

#include "vornosutils.h"

namespace Vorn {

enum LogLevel : uint32_t {
    LogLevelError = 1,
    LogLevelVerbose = 5,
};

// Every message of this library belongs to the software-processing group.
constexpr uint32_t LogGroupSWProc = 1u << 28;
#define VORN_LOG_GROUP_TAG_SWPROC "[SW_PROC]"

// Trace categories under which error markers appear: camera and HAL.
constexpr uint64_t kTraceCategoryMask = (1ull << 10) | (1ull << 11);

constexpr uint32_t kLogLineSize = 1024;
constexpr uint32_t kTraceTextSize = 512;

struct LogConfigRecord {
    uint32_t groupMaskByLevel[kLogLevelCount];  // groups enabled per level
    FILE* logFile;                              // debug log file, or null
    uint32_t toSystemLog;                       // exactly 1: system log on
};

struct TraceConfigRecord {
    uint32_t traceGroupMask;  // groups whose errors become trace markers
    uint32_t traceErrors;     // exactly 1: error trace markers on
};

// Process-wide configuration. Both hold their values as static initial data
// from load on; the library only ever reads them.
extern LogConfigRecord LogConfig;
extern TraceConfigRecord TraceConfig;

class Log {
public:
    Log() = delete;
    // Expands `format` once and hands the line to each enabled sink.
    static void LogSystem(uint32_t level, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    static const char* GetFileName(const char* path);
};

// Emits the zero-length trace slice named `text` when the camera or HAL
// category is enabled, setting the trace system up first if needed.
void EmitTraceMarker(const char* text);

inline bool TraceErrorsEnabled() {
    return TraceConfig.traceErrors == 1 && (TraceConfig.traceGroupMask & LogGroupSWProc) != 0;
}

inline bool VerboseEnabled() {
    return (LogConfig.groupMaskByLevel[LogLevelVerbose] & LogGroupSWProc) != 0;
}

}  // namespace Vorn

// Reports one error message: the log line (never gated), then the trace
// marker when error tracing is on. `logFormat` holds the level tag, the
// "%s %s:LINE %s() " prefix and the text; `traceFormat` the level tag and the
// same text. Both take the message's own values, which are evaluated once
// per sink. An expansion rather than a function keeps printf checking of the
// literal formats.
#define VORN_REPORT_ERROR(function, logFormat, traceFormat, ...)                             \
    do {                                                                                     \
        ::Vorn::Log::LogSystem(::Vorn::LogLevelError, logFormat, VORN_LOG_GROUP_TAG_SWPROC,  \
                               ::Vorn::Log::GetFileName(__FILE__), function, ##__VA_ARGS__); \
        if (::Vorn::TraceErrorsEnabled()) {                                                  \
            char vornTraceText_[::Vorn::kTraceTextSize];                                     \
            ::Vorn::OsUtils::SNPrintF(vornTraceText_, sizeof(vornTraceText_), traceFormat,   \
                                      ##__VA_ARGS__);                                        \
            ::Vorn::EmitTraceMarker(vornTraceText_);                                         \
        }                                                                                    \
    } while (0)

// Reports one verbose message, only when the group's verbose bit is set; a
// closed gate costs one load and one test, and nothing else is worked out.
#define VORN_REPORT_VERBOSE(function, logFormat, ...)                                             \
    do {                                                                                          \
        if (::Vorn::VerboseEnabled()) {                                                           \
            ::Vorn::Log::LogSystem(::Vorn::LogLevelVerbose, logFormat, VORN_LOG_GROUP_TAG_SWPROC, \
                                   ::Vorn::Log::GetFileName(__FILE__), function, ##__VA_ARGS__);  \
        }                                                                                         \
    } while (0)

#endif  // VORN_LOG_H
