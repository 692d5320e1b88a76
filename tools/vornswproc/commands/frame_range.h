// --frames A:B: the frames of a sequence a command reads, 0-based, from A
// up to but not including B, as a Python slice says it; either end may be
// left out ("10:" to the end, ":5" the first five).
#ifndef VORNSWPROC_FRAME_RANGE_H
#define VORNSWPROC_FRAME_RANGE_H

#include <cstdint>
#include <string>

namespace VornTool {

struct FrameRange {
    static constexpr uint64_t kEnd = ~uint64_t{0};
    uint64_t first = 0;
    uint64_t end = kEnd;  // one past the last frame
    // --frames was given, even as "0:", which selects every frame: an image
    // is refused with any range, not only with one that leaves frames out.
    bool given = false;
    bool All() const { return first == 0 && end == kEnd; }
    bool Contains(uint64_t frame) const { return frame >= first && frame < end; }
};

// Parses "A:B", "A:" or ":B"; false with the usage message for anything
// else, or for a range that holds no frame (B not above A).
bool ParseFrameRange(const std::string& text, FrameRange* range, std::string* error);

// A frame number as --frames and --report-frame take it: decimal digits
// only, below 2^64 - 1.
bool ParseFrameNumber(const std::string& text, uint64_t* value);

// "frames 3 to 9", "frames 3 to the end": for messages.
std::string DescribeFrameRange(const FrameRange& range);

}  // namespace VornTool

#endif  // VORNSWPROC_FRAME_RANGE_H
