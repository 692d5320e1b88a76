#include "files/output_signals.h"

#include <unistd.h>

#include <cstring>

namespace VornTool {
namespace {

// The temporary files a signal handler must remove: fixed buffers, since a
// handler may only read memory and call async-signal-safe functions. A run
// holds a few outputs open at once (a sequence and its statistics tables,
// the files of a report).
constexpr int kPendingSlots = 16;
char gPendingTemp[kPendingSlots][4096];
volatile sig_atomic_t gHasPendingTemp[kPendingSlots] = {};

// The outputs already put in place, for the message of a signal that ends
// the run after them: "NAME, NAME", filled with the ending signals blocked.
char gCommitted[4096];
volatile sig_atomic_t gCommittedLength = 0;
volatile sig_atomic_t gCommittedCount = 0;

// The signals that end a run and remove its temporary files.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void WriteText(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

void WriteText(const char* text) {
    WriteText(text, std::strlen(text));
}

// Only async-signal-safe calls: unlink, write, _exit.
extern "C" void RemoveTempAndExit(int signo) {
    for (int i = 0; i < kPendingSlots; ++i)
        if (gHasPendingTemp[i]) ::unlink(gPendingTemp[i]);
    if (gCommittedLength > 0) {
        // "vornswproc: ended by SIGTERM (the output o.pgm is written)"
        const char* name = signo == SIGINT ? "SIGINT" : signo == SIGHUP ? "SIGHUP" : "SIGTERM";
        const bool several = gCommittedCount > 1;
        WriteText("vornswproc: ended by ");
        WriteText(name);
        WriteText(several ? " (the outputs " : " (the output ");
        WriteText(gCommitted, size_t(gCommittedLength));
        WriteText(several ? " are written)\n" : " is written)\n");
    }
    ::_exit(128 + signo);
}

}  // namespace

void RememberTemp(const std::string& path) {
    if (path.size() >= sizeof gPendingTemp[0]) return;
    for (int i = 0; i < kPendingSlots; ++i) {
        if (gHasPendingTemp[i]) continue;
        std::memcpy(gPendingTemp[i], path.c_str(), path.size() + 1);
        gHasPendingTemp[i] = 1;
        return;
    }
}

void ForgetTemp(const std::string& path) {
    for (int i = 0; i < kPendingSlots; ++i)
        if (gHasPendingTemp[i] && path == gPendingTemp[i]) gHasPendingTemp[i] = 0;
}

void RememberCommitted(const std::string& name) {
    const std::string piece = (gCommittedCount == 0 ? "" : ", ") + name;
    const size_t length = size_t(gCommittedLength);
    if (length + piece.size() > sizeof gCommitted) return;
    std::memcpy(gCommitted + length, piece.data(), piece.size());
    gCommittedLength = sig_atomic_t(length + piece.size());
    gCommittedCount = gCommittedCount + 1;
}

BlockEndingSignals::BlockEndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : kEndingSignals) sigaddset(&set, signo);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

BlockEndingSignals::~BlockEndingSignals() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void HandleSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTempAndExit;
    sigemptyset(&action.sa_mask);
    for (int signo : kEndingSignals) sigaddset(&action.sa_mask, signo);
    for (int signo : kEndingSignals) {
        // A signal ignored by whoever started the tool (nohup, a background
        // job) stays ignored.
        struct sigaction inherited;
        if (::sigaction(signo, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signo, &action, nullptr);
    }
    // A reader that goes away makes writes fail with EPIPE, handled as any
    // write error, instead of killing the process with temporary files left.
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace VornTool
