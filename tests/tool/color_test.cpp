// Luma of colour images: an unchanged luma gives back the original bytes,
// a changed one shifts R, G and B alike, alpha is kept.
#include <gtest/gtest.h>

#include <vector>

#include "formats/color.h"

namespace VornTool {
namespace {

Image Rgb(const std::vector<uint8_t>& pixels, int channels) {
    Image image;
    image.channels = channels;
    image.width = int32_t(pixels.size() / size_t(channels));
    image.height = 1;
    image.pixels = pixels;
    return image;
}

TEST(ColorLuma, UnchangedLumaRestoresEveryRgbColour) {
    // The whole RGB cube, one row per red level.
    Image image;
    image.width = 256 * 256;
    image.height = 256;
    image.channels = 3;
    image.pixels.resize(size_t(image.width) * 256 * 3);
    size_t i = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                image.pixels[i++] = uint8_t(r);
                image.pixels[i++] = uint8_t(g);
                image.pixels[i++] = uint8_t(b);
            }
    const std::vector<uint8_t> original = image.pixels;
    std::vector<uint8_t> luma;
    ExtractLuma(image, &luma);
    ApplyLuma(luma, &image);
    EXPECT_TRUE(image.pixels == original);
}

TEST(ColorLuma, UsesFullRangeBt601Weights) {
    const Image image = Rgb({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 10, 10, 10}, 3);
    std::vector<uint8_t> luma;
    ExtractLuma(image, &luma);
    // 0.299, 0.587, 0.114 of 255, rounded; gray stays gray.
    EXPECT_EQ(luma, (std::vector<uint8_t>{76, 150, 29, 255, 10}));
}

struct ShiftCase {
    const char* name;
    std::vector<uint8_t> before;
    int channels;
    std::vector<uint8_t> newLuma;
    std::vector<uint8_t> after;
};

class ColorShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ColorShift, MovesChannelsByTheLumaChange) {
    const ShiftCase& c = GetParam();
    Image image = Rgb(c.before, c.channels);
    ApplyLuma(c.newLuma, &image);
    EXPECT_EQ(image.pixels, c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorShift,
                         ::testing::Values(
                             // A gray pixel takes the new luma on all three channels.
                             ShiftCase{"Gray", {50, 50, 50}, 3, {108}, {108, 108, 108}},
                             // Red at luma 76.245 raised to 100: +23.755 on each channel, and red
                             // clamps at 255.
                             ShiftCase{"ClampsHigh", {255, 0, 0}, 3, {100}, {255, 24, 24}},
                             ShiftCase{"ClampsLow", {0, 0, 255}, 3, {0}, {0, 0, 226}},
                             ShiftCase{"KeepsAlpha", {50, 50, 50, 7}, 4, {200}, {200, 200, 200, 7}},
                             ShiftCase{"GrayAlpha", {50, 9, 60, 3}, 2, {1, 2}, {1, 9, 2, 3}},
                             ShiftCase{"Gray1", {5, 6}, 1, {7, 8}, {7, 8}}),
                         [](const ::testing::TestParamInfo<ShiftCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace VornTool
