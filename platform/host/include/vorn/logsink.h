/* Per-thread log sink of the host platform layer.
 *
 * On a Linux host the library's log lines go to the process-wide sink of the
 * platform layer (stderr by default). An application that runs the library on
 * several threads at once, such as a media pipeline, installs a sink on the
 * thread that makes the call: every line the library writes during that call
 * reaches that thread's sink, synchronously and on that thread, so each line
 * can be tied to the frame that produced it. Threads without a sink of their
 * own keep using the process-wide one.
 *
 * This interface exists only in the host (Linux) build; on a device the lines
 * go to the system log. It is installed with the library as <vorn/logsink.h>
 * and lives in libvornhostplatform.so (CMake: VornSWProcessAlgo::vornhostplatform,
 * pkg-config: vornhostplatform), which the library loads beside itself.
 *
 * A typical use, one frame on a pipeline's streaming thread:
 *
 *     VornLogSink previous = VornHostSetThreadLogSink((VornLogSink){TakeLine, &frameLog});
 *     SWResult result = SWAlgoProcess(&request);
 *     VornHostSetThreadLogSink(previous);
 */
#ifndef VORN_LOGSINK_H
#define VORN_LOGSINK_H

#if defined(__GNUC__)
#define VORN_LOGSINK_API __attribute__((visibility("default")))
#else
#define VORN_LOGSINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one log entry: its priority (2 verbose .. 7 fatal), its tag and its
 * text, both valid only during the call. It runs on the thread that logged;
 * a line the sink itself logs goes to the process-wide sink, never back to it.
 * While it runs the thread has no sink of its own, and the thread's sink is
 * put back when it returns: change a thread's sink outside its callback. */
typedef void (*VornLogSinkFunction)(void* context, int priority, const char* tag, const char* text);

typedef struct VornLogSink {
    VornLogSinkFunction function; /* null: no sink of the thread's own */
    void* context;                /* handed back to function unchanged */
} VornLogSink;

/* Installs `sink` for the calling thread and returns the sink it replaces, so
 * that callers can nest and restore. A sink with a null function removes the
 * thread's own sink. */
VORN_LOGSINK_API VornLogSink VornHostSetThreadLogSink(VornLogSink sink);

/* The calling thread's own sink; a null function when it has none. */
VORN_LOGSINK_API VornLogSink VornHostGetThreadLogSink(void);

/* A sink that takes no line. Installed as a thread's sink, it says that the
 * thread wants no lines at all: the library then does not even format them,
 * which makes a call on a small plane markedly cheaper.
 *
 *     VornLogSink previous = VornHostSetThreadLogSink((VornLogSink){VornHostDiscardLogLine, NULL});
 */
VORN_LOGSINK_API void VornHostDiscardLogLine(void* context, int priority, const char* tag,
                                             const char* text);

#ifdef __cplusplus
} /* extern "C" */

namespace VornHost {

/* RAII helper: routes the calling thread's log entries to `function` for its
 * lifetime, then puts back the sink it replaced. */
class ScopedThreadLogSink {
public:
    ScopedThreadLogSink(VornLogSinkFunction function, void* context)
        : previous_(VornHostSetThreadLogSink(VornLogSink{function, context})) {}
    ~ScopedThreadLogSink() { VornHostSetThreadLogSink(previous_); }
    ScopedThreadLogSink(const ScopedThreadLogSink&) = delete;
    ScopedThreadLogSink& operator=(const ScopedThreadLogSink&) = delete;

private:
    VornLogSink previous_;
};

}  // namespace VornHost
#endif

#endif /* VORN_LOGSINK_H */
