/*
 * Computes GStreamer's default strides, plane offsets and frame size for a format and fills a
 * RawLayoutRequest with them. Nothing is validated here: MakeRawLayout checks the size and the
 * planes when it is given the request.
 */
#include "formats/gstreamer_layout.h"

namespace VornTool {
namespace {

int64_t RoundUp(int64_t value, int64_t multiple) {
    // Needs a value of zero or more: 5 to a multiple of 4 is 8 / 4 * 4 = 8, and 8 stays 8.
    return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

RawLayoutRequest GstreamerLayout(RawFormat format, int32_t width, int32_t height) {
    // Widened first, so that products such as 3 * s0 * h are not computed in 32 bits.
    const int64_t w = width, h = height;
    const int64_t s0 = RoundUp(w, 4);
    RawLayoutRequest r;
    switch (format) {
        case RawFormat::Y8:
            r.strides = {s0};
            r.offsets = {0};
            r.frameSize = uint64_t(s0 * h);
            break;
        case RawFormat::Nv12:
        case RawFormat::Nv21: {
            const int64_t rows = RoundUp(h, 2);
            r.strides = {s0, s0};
            r.offsets = {0, s0 * rows};
            r.frameSize = uint64_t(s0 * rows + s0 * rows / 2);
            break;
        }
        case RawFormat::Nv16:
        case RawFormat::Nv61:
            r.strides = {s0, s0};
            r.offsets = {0, s0 * h};
            r.frameSize = uint64_t(2 * s0 * h);
            break;
        case RawFormat::I420:
        case RawFormat::Yv12: {
            const int64_t rows = RoundUp(h, 2);
            const int64_t s1 = RoundUp(RoundUp(w, 2) / 2, 4);
            // For 5x3, s0 is 8, rows 4 and s1 4, so the chroma starts at 32 and 40 and the frame
            // takes 48 bytes.
            const int64_t o1 = s0 * rows, o2 = o1 + s1 * (rows / 2);
            r.strides = {s0, s1, s1};
            r.offsets = {0, o1, o2};
            r.frameSize = uint64_t(o2 + s1 * (rows / 2));
            break;
        }
        case RawFormat::I422: {
            // A width of 10 gives 16 / 2 = 8 bytes for 5 samples.
            const int64_t s1 = RoundUp(w, 8) / 2;
            const int64_t o1 = s0 * h, o2 = o1 + s1 * h;
            r.strides = {s0, s1, s1};
            r.offsets = {0, o1, o2};
            r.frameSize = uint64_t(o2 + s1 * h);
            break;
        }
        case RawFormat::I444:
            r.strides = {s0, s0, s0};
            r.offsets = {0, s0 * h, 2 * s0 * h};
            r.frameSize = uint64_t(3 * s0 * h);
            break;
    }
    return r;
}

}  // namespace VornTool
