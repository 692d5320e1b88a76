// Comparing two renderings of one picture: the tool's PNG and its SVG as
// rsvg-convert draws it. Both are blurred a little (anti-aliasing and glyph
// rasterisation differ by a pixel here and there), then the pixels that
// still differ clearly are counted: a label, a line or a bar drawn in one
// and not in the other leaves far more of them than edges do.
#ifndef VORNSWPROC_PICTURE_COMPARE_H
#define VORNSWPROC_PICTURE_COMPARE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/image_io.h"
#include "tool_test_util.h"

namespace VornToolTest {

// RGB planes of floats, alpha composited over white.
struct Planes {
    int32_t width = 0, height = 0;
    std::vector<float> rgb;  // width * height * 3
};

inline Planes ToPlanes(const VornTool::Image& image) {
    Planes p;
    p.width = image.width;
    p.height = image.height;
    p.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    const size_t channels = size_t(image.channels);
    for (size_t i = 0; i < size_t(image.width) * size_t(image.height); ++i) {
        const uint8_t* px = image.pixels.data() + i * channels;
        const bool gray = channels <= 2;
        const bool alpha = channels == 2 || channels == 4;
        const float a = alpha ? px[channels - 1] / 255.0f : 1.0f;
        for (size_t c = 0; c < 3; ++c) {
            const float v = gray ? px[0] : px[c];
            p.rgb[i * 3 + c] = v * a + 255.0f * (1.0f - a);
        }
    }
    return p;
}

// A Gaussian blur of the given sigma, separable, edges clamped.
inline void Blur(Planes* p, double sigma) {
    const int radius = int(std::ceil(3.0 * sigma));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i) {
        kernel[size_t(i + radius)] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
        sum += kernel[size_t(i + radius)];
    }
    for (float& k : kernel) k /= sum;
    std::vector<float> tmp(p->rgb.size());
    const int32_t w = p->width, h = p->height;
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<float>& src = pass == 0 ? p->rgb : tmp;
        std::vector<float>& dst = pass == 0 ? tmp : p->rgb;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    float acc = 0.0f;
                    for (int i = -radius; i <= radius; ++i) {
                        const int32_t sx = pass == 0 ? std::clamp(x + i, 0, w - 1) : x;
                        const int32_t sy = pass == 1 ? std::clamp(y + i, 0, h - 1) : y;
                        acc += kernel[size_t(i + radius)] *
                               src[(size_t(sy) * size_t(w) + size_t(sx)) * 3 + size_t(c)];
                    }
                    dst[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] = acc;
                }
    }
}

// Pixels that may differ between a PNG and its SVG drawn by rsvg-convert:
// edges of glyphs and lines. A label of a few letters leaves hundreds.
constexpr int64_t kPictureTolerance = 40;

// Pixels whose colour differs by more than `threshold` levels in some
// channel after a blur of 1.5 pixels; -1 when the sizes differ.
inline int64_t DifferingPixels(const VornTool::Image& a, const VornTool::Image& b,
                               float threshold = 40.0f) {
    if (a.width != b.width || a.height != b.height) return -1;
    Planes pa = ToPlanes(a), pb = ToPlanes(b);
    Blur(&pa, 1.5);
    Blur(&pb, 1.5);
    int64_t count = 0;
    for (size_t i = 0; i < pa.rgb.size(); i += 3) {
        float diff = 0.0f;
        for (size_t c = 0; c < 3; ++c)
            diff = std::max(diff, std::fabs(pa.rgb[i + c] - pb.rgb[i + c]));
        if (diff > threshold) ++count;
    }
    return count;
}

// Whether pixel (x, y) is within `slack` levels of the colour in every channel.
inline bool NearColour(const VornTool::Image& image, int32_t x, int32_t y, int r, int g, int b,
                       int slack) {
    const size_t channels = size_t(image.channels);
    const uint8_t* px =
        image.pixels.data() + (size_t(y) * size_t(image.width) + size_t(x)) * channels;
    const bool gray = channels <= 2;
    return std::abs(px[0] - r) <= slack && std::abs((gray ? px[0] : px[1]) - g) <= slack &&
           std::abs((gray ? px[0] : px[2]) - b) <= slack;
}

// Pixels of the image near the colour.
inline size_t CountNear(const VornTool::Image& image, int r, int g, int b, int slack = 12) {
    size_t n = 0;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) n += NearColour(image, x, y, r, g, b, slack);
    return n;
}

// Whether some pixel of column x, rows top to bottom, is near the colour.
inline bool InColumn(const VornTool::Image& image, int32_t x, int32_t top, int32_t bottom, int r,
                     int g, int b, int slack = 40) {
    for (int32_t y = top; y <= bottom; ++y)
        if (NearColour(image, x, y, r, g, b, slack)) return true;
    return false;
}

inline bool DecodePngFile(const std::string& path, VornTool::Image* image) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    std::string error;
    const bool ok = VornTool::ReadPng(bytes.data(), bytes.size(), image, &error);
    EXPECT_TRUE(ok) << path << ": " << error;
    return ok;
}

// Decodes the PNG at `png` into *drawn and the SVG at `svg`, drawn by
// rsvg-convert at the PNG's size, into *rendered; false, with a test
// failure, when either cannot be had.
inline bool PngAndRenderedSvg(const std::string& converter, const std::string& png,
                              const std::string& svg, VornTool::Image* drawn,
                              VornTool::Image* rendered) {
    if (!DecodePngFile(png, drawn)) return false;
    const std::string out = RenderSvgWithRsvg(converter, svg, drawn->width, drawn->height);
    if (out.empty()) {
        ADD_FAILURE() << "rsvg-convert cannot render " << svg;
        return false;
    }
    return DecodePngFile(out, rendered);
}

// The image with rows [top, bottom) painted white: a picture without what
// those rows hold.
inline VornTool::Image WithoutRows(VornTool::Image image, int32_t top, int32_t bottom) {
    const size_t row = size_t(image.width) * size_t(image.channels);
    std::fill(image.pixels.begin() + std::ptrdiff_t(size_t(top) * row),
              image.pixels.begin() + std::ptrdiff_t(size_t(bottom) * row), uint8_t{255});
    return image;
}

}  // namespace VornToolTest

#endif  // VORNSWPROC_PICTURE_COMPARE_H
