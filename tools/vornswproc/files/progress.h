// A one-line progress bar on stderr: frames done, frames per second and the
// time left (frames and rate alone when the total is not known, given as 0).
// It draws only when enabled (stderr is a terminal).
#ifndef VORNSWPROC_PROGRESS_H
#define VORNSWPROC_PROGRESS_H

#include <chrono>
#include <cstdint>

namespace VornTool {

class ProgressBar {
public:
    ProgressBar(uint64_t total, bool enabled);
    bool Enabled() const { return enabled_; }
    void Update(uint64_t done);
    // Erases the bar so that other lines can be printed; the next Update
    // draws it again.
    void Clear();
    // Leaves the final state on its own line.
    void Finish();

private:
    uint64_t total_;
    uint64_t done_ = 0;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace VornTool

#endif  // VORNSWPROC_PROGRESS_H
