// Host stand-in for the device's system log (liblog) and system trace
// (libcutils). The first half declares the operations the library calls,
// with the device's names, signatures and types; the second half is the
// host-only control surface that tests and tools use to capture or silence
// what the library emits.
#ifndef VORN_HOSTPLATFORM_H
#define VORN_HOSTPLATFORM_H

#include <stdint.h>

#include "vorn/logsink.h"

#ifdef __cplusplus
#include <atomic>
#include <string>
#include <vector>
#endif

#if defined(__GNUC__)
#define VORN_HOST_API __attribute__((visibility("default")))
#else
#define VORN_HOST_API
#endif

// ---- Device interface -------------------------------------------------------

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VORN_LOG_PRIORITY_VERBOSE = 2,
    VORN_LOG_PRIORITY_DEBUG = 3,
    VORN_LOG_PRIORITY_INFO = 4,
    VORN_LOG_PRIORITY_WARN = 5,
    VORN_LOG_PRIORITY_ERROR = 6,
    VORN_LOG_PRIORITY_FATAL = 7
};

// Appends one entry to the system log. Returns the number of bytes handed to
// the sink, or a negative errno.
VORN_HOST_API int __android_log_write(int prio, const char* tag, const char* text);
// Whether an entry of this priority and tag would reach a sink: nonzero
// unless the calling thread's sink is VornHostDiscardLogLine, or the thread
// has no sink of its own and the process-wide sink is Silent. The host takes
// every priority, so default_prio plays no part. Callers use it to skip
// formatting a line that nobody takes.
VORN_HOST_API int __android_log_is_loggable(int prio, const char* tag, int default_prio);

// Sets the trace system up: afterwards atrace_enabled_tags is valid and
// atrace_is_ready is true. May be called again and from several threads.
VORN_HOST_API void atrace_setup(void);
// Opens a trace slice named `name` on the calling thread.
VORN_HOST_API void atrace_begin_body(const char* name);
// Closes the innermost open slice of the calling thread.
VORN_HOST_API void atrace_end_body(void);

#ifdef __cplusplus
VORN_HOST_API extern std::atomic<bool> atrace_is_ready;
#else
#include <stdatomic.h>
VORN_HOST_API extern atomic_bool atrace_is_ready;
#endif
VORN_HOST_API extern uint64_t atrace_enabled_tags;

#ifdef __cplusplus
}  // extern "C"
#endif

// ---- Host control surface (C++ only) ----------------------------------------

#ifdef __cplusplus
namespace VornHost {

// Trace categories the library marks its errors under.
constexpr uint64_t kTraceTagCamera = 1ull << 10;
constexpr uint64_t kTraceTagHal = 1ull << 11;

enum class LogSink {
    Stderr,   // default: one "<L>/<tag>: <text>\n" line per entry, one write()
    Capture,  // entries kept in memory until taken
    Silent    // entries dropped
};

struct LogEntry {
    int priority;
    std::string tag;
    std::string text;
};

struct TraceEvent {
    enum Kind { Begin, End } kind;
    std::string name;  // empty for End
};

VORN_HOST_API void SetLogSink(LogSink sink);
VORN_HOST_API LogSink GetLogSink();
// Returns and forgets every captured entry, oldest first.
VORN_HOST_API std::vector<LogEntry> TakeLogEntries();

// The logcat letter of a priority: V D I W E F for 2..7, '?' otherwise.
VORN_HOST_API char PriorityLetter(int priority);
// The stderr form of an entry, without the line end: "E/Vorn: text".
VORN_HOST_API std::string FormatLogLine(const LogEntry& entry);

// Trace categories start disabled, as on a host. The mask takes effect at the
// next atrace_setup(); ResetTrace() makes the next trace call set up again.
VORN_HOST_API void SetTraceTags(uint64_t tags);
VORN_HOST_API void ResetTrace();
VORN_HOST_API unsigned TraceSetupCount();
// With capture on, begin/end calls are recorded; otherwise they are dropped.
VORN_HOST_API void SetTraceCapture(bool on);
VORN_HOST_API std::vector<TraceEvent> TakeTraceEvents();

// RAII helper for tests and tools: captures log entries (and trace events)
// for its lifetime, then restores the previous sink.
class ScopedLogCapture {
public:
    ScopedLogCapture() : previous_(GetLogSink()) {
        SetLogSink(LogSink::Capture);
        TakeLogEntries();
    }
    ~ScopedLogCapture() {
        TakeLogEntries();
        SetLogSink(previous_);
    }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
    std::vector<LogEntry> Take() { return TakeLogEntries(); }

private:
    LogSink previous_;
};

// ScopedThreadLogSink, the RAII form of VornHostSetThreadLogSink, is declared
// in vorn/logsink.h with the interface it wraps.

// Collects the calling thread's log entries for its lifetime, whatever other
// threads log at the same time. Take() returns and forgets them, oldest first.
class ScopedThreadLogCapture {
public:
    ScopedThreadLogCapture() : sink_(&ScopedThreadLogCapture::Collect, this) {}
    ScopedThreadLogCapture(const ScopedThreadLogCapture&) = delete;
    ScopedThreadLogCapture& operator=(const ScopedThreadLogCapture&) = delete;
    std::vector<LogEntry> Take() {
        std::vector<LogEntry> out;
        out.swap(entries_);
        return out;
    }

private:
    static void Collect(void* context, int priority, const char* tag, const char* text) {
        static_cast<ScopedThreadLogCapture*>(context)->entries_.push_back(
            LogEntry{priority, tag, text});
    }
    std::vector<LogEntry> entries_;  // before sink_: it must outlive the sink
    ScopedThreadLogSink sink_;
};

}  // namespace VornHost
#endif

#endif  // VORN_HOSTPLATFORM_H
