// Routes the library's log lines through the host platform layer so that the
// tool decides when they reach stderr (between progress-bar updates, never
// in the middle of one) or silences them for --quiet.
#ifndef VORNSWPROC_LOG_RELAY_H
#define VORNSWPROC_LOG_RELAY_H

#include <cstddef>
#include <cstdio>

namespace VornTool {

class LogRelay {
public:
    explicit LogRelay(bool quiet);
    ~LogRelay();
    LogRelay(const LogRelay&) = delete;
    LogRelay& operator=(const LogRelay&) = delete;

    // Prints every line emitted since the last call, in order; returns how many.
    size_t PrintPending(std::FILE* stream);
    // Forgets every line emitted since the last call; returns how many.
    size_t DropPending();

private:
    bool quiet_;
};

}  // namespace VornTool

#endif  // VORNSWPROC_LOG_RELAY_H
