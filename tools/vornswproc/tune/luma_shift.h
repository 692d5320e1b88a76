// The colour rule of color.h (ApplyLuma) in the form the tuning page runs on
// every recompute, over RGBA it prepared once when the frame was shown.
//
// ApplyLuma sets each of R, G and B to floor((1000 c + 1000 y' - L + 500) /
// 1000), clamped, where y' is the mapped luma and L is 1000 times the exact
// luma. As 1000 (c + y') is a whole number of thousands, that is
// c + y' + floor((500 - L) / 1000) = c + y' - floor((L + 499) / 1000), and
// the last term is the luma ExtractLuma took. So a pixel moves by the change
// of its luma plane: clamp(c + y' - y), with nothing left that needs a
// division or the original pixel's layout.
#ifndef VORNSWPROC_TUNE_LUMA_SHIFT_H
#define VORNSWPROC_TUNE_LUMA_SHIFT_H

#include <cstddef>
#include <cstdint>

namespace VornTool {

// after = before with every pixel's R, G and B moved by mapped - luma,
// clamped to 0..255, alpha kept. For gray frames (gray = true) R, G and B
// become the mapped luma itself. Buffers hold `count` pixels; before and
// after are RGBA, luma and mapped one byte a pixel.
inline void ShiftRgbaByLuma(const uint8_t* before, const uint8_t* luma, const uint8_t* mapped,
                            size_t count, bool gray, uint8_t* after) {
    if (gray) {
        for (size_t i = 0; i < count; ++i) {
            after[4 * i] = after[4 * i + 1] = after[4 * i + 2] = mapped[i];
            after[4 * i + 3] = before[4 * i + 3];
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const int32_t delta = int32_t(mapped[i]) - int32_t(luma[i]);
        for (size_t c = 0; c < 3; ++c) {
            const int32_t v = int32_t(before[4 * i + c]) + delta;
            after[4 * i + c] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        after[4 * i + 3] = before[4 * i + 3];
    }
}

}  // namespace VornTool

#endif  // VORNSWPROC_TUNE_LUMA_SHIFT_H
