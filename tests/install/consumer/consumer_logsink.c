/* A client of the installed per-thread log sink: the line of a rejected
 * request reaches the sink the thread installed, with its priority and tag,
 * and not the process-wide sink (stderr); with the sink removed it goes to
 * stderr again. Exits nonzero on any mismatch. */
#include <stdio.h>
#include <string.h>

#include <vorn/logsink.h>
#include <vorn/swprocessalgo.h>

typedef struct Taken {
    int count;
    int priority;
    char tag[16];
    char text[256];
} Taken;

static void Take(void* context, int priority, const char* tag, const char* text) {
    Taken* taken = (Taken*)context;
    ++taken->count;
    taken->priority = priority;
    snprintf(taken->tag, sizeof(taken->tag), "%s", tag);
    snprintf(taken->text, sizeof(taken->text), "%s", text);
}

static int Check(int ok, const char* what) {
    if (!ok) fprintf(stderr, "logsink consumer: %s\n", what);
    return ok ? 0 : 1;
}

int main(void) {
    int failures = 0;
    Taken taken;
    memset(&taken, 0, sizeof(taken));
    VornLogSink sink = {Take, &taken};

    VornLogSink previous = VornHostSetThreadLogSink(sink);
    failures += Check(previous.function == NULL, "a sink was installed before");
    failures += Check(VornHostGetThreadLogSink().context == &taken, "sink not installed");
    failures += Check(SWAlgoProcess(NULL) == SWResultInvalidArg, "null request not rejected");
    VornHostSetThreadLogSink(previous);

    failures += Check(taken.count == 1, "not exactly one line reached the sink");
    failures += Check(taken.priority == 6, "priority is not error (6)");
    failures += Check(strcmp(taken.tag, "Vorn") == 0, "tag is not Vorn");
    failures += Check(strcmp(taken.text,
                             "[ERROR][SW_PROC] vornswprocess.cpp:32 SWAlgoProcess() Invalid input "
                             "param") == 0,
                      "wrong line at the sink");
    /* Without the sink: the process-wide sink (stderr), which the caller checks. */
    failures += Check(SWAlgoProcess(NULL) == SWResultInvalidArg, "null request not rejected");
    return failures == 0 ? 0 : 1;
}
