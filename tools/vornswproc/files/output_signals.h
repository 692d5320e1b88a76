// The temporary files of the outputs open at this moment, and the signal
// handler that removes them when SIGINT, SIGTERM or SIGHUP ends the run.
#ifndef VORNSWPROC_OUTPUT_SIGNALS_H
#define VORNSWPROC_OUTPUT_SIGNALS_H

#include <signal.h>

#include <string>

namespace VornTool {

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the
// OutputFiles open at that moment before the process ends with 128 + the
// signal's number, saying which outputs were already put in place when
// there are any; a signal that was ignored when the process started stays
// ignored. SIGPIPE is ignored: a write to a reader that has gone away fails
// with EPIPE, as any write error.
void HandleSignals();

// A temporary file the handler removes until it is forgotten (at most 16
// at once; paths of 4096 bytes or more are not recorded).
void RememberTemp(const std::string& path);
void ForgetTemp(const std::string& path);
// An output put in place, named in the message of a signal that ends the
// run after it.
void RememberCommitted(const std::string& name);

// Holds the ending signals back on this thread while it lives: a temporary
// file is created and recorded for removal with no signal in between.
class BlockEndingSignals {
public:
    BlockEndingSignals();
    ~BlockEndingSignals();
    BlockEndingSignals(const BlockEndingSignals&) = delete;
    BlockEndingSignals& operator=(const BlockEndingSignals&) = delete;

private:
    sigset_t previous_;
};

}  // namespace VornTool

#endif  // VORNSWPROC_OUTPUT_SIGNALS_H
