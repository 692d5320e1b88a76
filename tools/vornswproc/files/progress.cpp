/*
 * Redraws one status line on stderr in place. Update stores the count and draws it, Clear wipes
 * the line for other output, and Finish redraws the stored count and ends the line. While drawn_
 * is false, the next Update draws without waiting.
 */
#include "files/progress.h"

#include <cstdio>

namespace VornTool {

ProgressBar::ProgressBar(uint64_t total, bool enabled)
    : total_(total), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

void ProgressBar::Update(uint64_t done) {
    done_ = done;
    if (!enabled_) return;
    // At most ten redraws a second, but always the last state.
    const auto now = std::chrono::steady_clock::now();
    // The 100 ms limit applies only to a line already on screen; with a total of 0 no count is
    // known to be the last.
    if (drawn_ && (total_ == 0 || done < total_) &&
        now - lastDraw_ < std::chrono::milliseconds(100))
        return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double fps = seconds > 0 ? double(done) / seconds : 0.0;
    if (total_ == 0) {
        // A stream of unknown length: no bar and no time left.
        std::fprintf(stderr, "\r\033[K%llu frames  %.1f fps", static_cast<unsigned long long>(done),
                     fps);
    } else {
        const double left = fps > 0 ? double(total_ - done) / fps : 0.0;
        constexpr int kWidth = 30;
        // Rounded down: 50 of 200 frames fill 7 of the 30 cells.
        const int filled = int(double(kWidth) * double(done) / double(total_));
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
        bar[kWidth] = '\0';
        std::fprintf(stderr, "\r\033[K[%s] %llu/%llu frames  %.1f fps  %.0fs left", bar,
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                     fps, left);
    }
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Clear() {
    if (!enabled_ || !drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

void ProgressBar::Finish() {
    if (!enabled_) return;
    // Lifts the time limit, so the final count appears even right after another redraw.
    drawn_ = false;
    Update(done_);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace VornTool
