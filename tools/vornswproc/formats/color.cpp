/*
 * Takes a brightness plane out of an image and puts a changed one back, in integer thousandths.
 * The two roundings match: an unchanged plane leaves the pixels as they were, since the shift then
 * stays within -500 to 499.
 */
#include "formats/color.h"

namespace VornTool {
namespace {

// 1000 * Y for full-range BT.601: 0.299 R + 0.587 G + 0.114 B.
inline int32_t LumaMilli(const uint8_t* px) {
    return 299 * px[0] + 587 * px[1] + 114 * px[2];
}

inline uint8_t ClampByte(int32_t v) {
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

void ExtractLuma(const Image& image, std::vector<uint8_t>* luma) {
    const size_t count = size_t(image.width) * size_t(image.height);
    luma->resize(count);
    const int ch = image.channels;
    const uint8_t* src = image.pixels.data();
    uint8_t* dst = luma->data();
    if (ch <= 2) {
        // With one or two channels the first is the luma itself; a second is left out here and
        // untouched by ApplyLuma.
        for (size_t i = 0; i < count; ++i) dst[i] = src[i * size_t(ch)];
        return;
    }
    for (size_t i = 0; i < count; ++i)
        dst[i] = uint8_t((LumaMilli(src + i * size_t(ch)) + 499) / 1000);  // half down
}

void ApplyLuma(const std::vector<uint8_t>& luma, Image* image) {
    const size_t count = size_t(image->width) * size_t(image->height);
    const int ch = image->channels;
    uint8_t* px = image->pixels.data();
    if (ch <= 2) {
        for (size_t i = 0; i < count; ++i) px[i * size_t(ch)] = luma[i];
        return;
    }
    for (size_t i = 0; i < count; ++i, px += ch) {
        // Shift in thousandths, rounded half up: floor((1000 v + d + 500) / 1000).
        const int32_t shift = 1000 * int32_t(luma[i]) - LumaMilli(px);
        // One shift for all three channels keeps their differences, save for clamping. Pixel (10,
        // 20, 30) has 18150; luma 20 gives shift 1850 and (12, 22, 32). A fourth channel is not
        // changed.
        for (int c = 0; c < 3; ++c) {
            const int32_t milli = 1000 * int32_t(px[c]) + shift + 500;
            // floor division for negative values
            const int32_t v = milli >= 0 ? milli / 1000 : -((-milli + 999) / 1000);
            px[c] = ClampByte(v);
        }
    }
}

}  // namespace VornTool
