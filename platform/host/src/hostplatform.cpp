// Host stand-in for the device's system log and trace libraries.
#include "vorn/hostplatform.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <mutex>

extern "C" {
VORN_HOST_API std::atomic<bool> atrace_is_ready{false};
VORN_HOST_API uint64_t atrace_enabled_tags = 0;
}

namespace {

struct HostState {
    std::mutex mutex;
    VornHost::LogSink sink = VornHost::LogSink::Stderr;
    // The sink's copy that __android_log_is_loggable reads without the lock.
    std::atomic<bool> silent{false};
    std::vector<VornHost::LogEntry> entries;
    bool traceCapture = false;
    std::vector<VornHost::TraceEvent> traceEvents;
    uint64_t configuredTags = 0;
    unsigned setupCount = 0;
};

// The calling thread's own sink. Plain data with constant initialisation, so
// the thread-local storage needs no constructor.
thread_local VornLogSink tThreadSink = {nullptr, nullptr};

// Hands an entry to the calling thread's sink, if it has one. The sink is
// taken away while it runs, so a line it logs itself goes to the process-wide
// sink instead of recursing.
bool DeliverToThreadSink(int prio, const char* tag, const char* text) {
    const VornLogSink sink = tThreadSink;
    if (sink.function == nullptr) return false;
    tThreadSink = VornLogSink{nullptr, nullptr};
    sink.function(sink.context, prio, tag, text);
    tThreadSink = sink;
    return true;
}

HostState& State() {
    static HostState state;  // built on first use, never at load
    return state;
}

// Writes the whole buffer, retrying short writes; a line is handed to the
// kernel in one write() in the common case, so concurrent lines do not mix.
int WriteAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

}  // namespace

namespace VornHost {

char PriorityLetter(int priority) {
    static const char kLetters[] = "VDIWEF";
    if (priority >= 2 && priority <= 7) return kLetters[priority - 2];
    return '?';
}

std::string FormatLogLine(const LogEntry& entry) {
    std::string line;
    line.reserve(entry.tag.size() + entry.text.size() + 4);
    line += PriorityLetter(entry.priority);
    line += '/';
    line += entry.tag;
    line += ": ";
    line += entry.text;
    return line;
}

void SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().sink = sink;
    State().silent.store(sink == LogSink::Silent, std::memory_order_relaxed);
}

LogSink GetLogSink() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().sink;
}

std::vector<LogEntry> TakeLogEntries() {
    std::lock_guard<std::mutex> lock(State().mutex);
    std::vector<LogEntry> out;
    out.swap(State().entries);
    return out;
}

void SetTraceTags(uint64_t tags) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().configuredTags = tags;
    atrace_is_ready.store(false, std::memory_order_release);
}

void ResetTrace() {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().configuredTags = 0;
    State().setupCount = 0;
    State().traceEvents.clear();
    atrace_is_ready.store(false, std::memory_order_release);
}

unsigned TraceSetupCount() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().setupCount;
}

void SetTraceCapture(bool on) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().traceCapture = on;
}

std::vector<TraceEvent> TakeTraceEvents() {
    std::lock_guard<std::mutex> lock(State().mutex);
    std::vector<TraceEvent> out;
    out.swap(State().traceEvents);
    return out;
}

}  // namespace VornHost

extern "C" {

VornLogSink VornHostSetThreadLogSink(VornLogSink sink) {
    const VornLogSink previous = tThreadSink;
    tThreadSink = sink.function ? sink : VornLogSink{nullptr, nullptr};
    return previous;
}

VornLogSink VornHostGetThreadLogSink(void) {
    return tThreadSink;
}

void VornHostDiscardLogLine(void*, int, const char*, const char*) {}

int __android_log_is_loggable(int, const char*, int) {
    const VornLogSink sink = tThreadSink;
    if (sink.function != nullptr) return sink.function != &VornHostDiscardLogLine;
    return State().silent.load(std::memory_order_relaxed) ? 0 : 1;
}

int __android_log_write(int prio, const char* tag, const char* text) {
    if (!tag) tag = "";
    if (!text) text = "";
    if (DeliverToThreadSink(prio, tag, text)) return static_cast<int>(strlen(text));
    HostState& state = State();
    VornHost::LogSink sink;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        sink = state.sink;
        if (sink == VornHost::LogSink::Capture) {
            VornHost::LogEntry entry{prio, tag, text};
            int size = static_cast<int>(entry.text.size());
            state.entries.push_back(std::move(entry));
            return size;
        }
    }
    const size_t textLength = strlen(text);
    if (sink == VornHost::LogSink::Silent) return static_cast<int>(textLength);
    // "<L>/<tag>: <text>\n", the form FormatLogLine gives, in one write();
    // a line of the library's size is put together on the stack.
    const size_t tagLength = strlen(tag);
    const size_t lineLength = tagLength + textLength + 5;
    char local[1280];
    std::string heap;
    char* line = local;
    if (lineLength > sizeof local) {
        heap.resize(lineLength);
        line = &heap[0];
    }
    line[0] = VornHost::PriorityLetter(prio);
    line[1] = '/';
    memcpy(line + 2, tag, tagLength);
    memcpy(line + 2 + tagLength, ": ", 2);
    memcpy(line + 4 + tagLength, text, textLength);
    line[lineLength - 1] = '\n';
    return WriteAll(2, line, lineLength);
}

void atrace_setup(void) {
    HostState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.setupCount;
    // Only the first setup after a reset publishes the mask, so a reader that
    // saw atrace_is_ready true never races with a write of it.
    if (atrace_is_ready.load(std::memory_order_relaxed)) return;
    atrace_enabled_tags = state.configuredTags;
    atrace_is_ready.store(true, std::memory_order_release);
}

void atrace_begin_body(const char* name) {
    HostState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.traceCapture)
        state.traceEvents.push_back({VornHost::TraceEvent::Begin, name ? name : ""});
}

void atrace_end_body(void) {
    HostState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.traceCapture) state.traceEvents.push_back({VornHost::TraceEvent::End, ""});
}

}  // extern "C"
