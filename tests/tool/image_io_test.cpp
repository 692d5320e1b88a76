// Readers and writers of vornswproc on memory buffers: what they accept,
// and a one-line refusal for every malformed or oversized input.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_io.h"

namespace VornTool {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> PgmBytes(const std::string& header, size_t rasterBytes) {
    std::vector<uint8_t> data = Bytes(header);
    for (size_t i = 0; i < rasterBytes; ++i) data.push_back(uint8_t(i * 7));
    return data;
}

// ---- PGM -------------------------------------------------------------------

TEST(ReadPgm, KeepsTheRasterBytesAndSkipsComments) {
    const std::vector<uint8_t> data = PgmBytes("P5 # camera dump\n3\t2\r\n# max\n255\n", 6);
    Image image;
    std::string error;
    ASSERT_TRUE(ReadPgm(data.data(), data.size(), &image, &error)) << error;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.channels, 1);
    EXPECT_EQ(image.pixels, std::vector<uint8_t>(data.end() - 6, data.end()));
}

TEST(ReadPgm, RasterMayStartWithAWhitespaceValue) {
    // The single separator after maxval is consumed; a raster byte 0x0A that
    // follows is a pixel, not more whitespace.
    std::vector<uint8_t> data = Bytes("P5\n2 1\n255\n");
    data.push_back('\n');
    data.push_back(' ');
    Image image;
    std::string error;
    ASSERT_TRUE(ReadPgm(data.data(), data.size(), &image, &error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{'\n', ' '}));
}

struct PgmRejection {
    const char* name;
    std::vector<uint8_t> data;
    const char* message;
};

class ReadPgmRejects : public ::testing::TestWithParam<PgmRejection> {};

TEST_P(ReadPgmRejects, WithItsMessage) {
    const PgmRejection& c = GetParam();
    Image image;
    std::string error;
    EXPECT_FALSE(ReadPgm(c.data.data(), c.data.size(), &image, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(image.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, ReadPgmRejects,
    ::testing::Values(
        PgmRejection{"Empty", {}, "not a binary PGM (P5) file"},
        PgmRejection{"AsciiPgm", Bytes("P2\n1 1\n255\n0\n"), "not a binary PGM (P5) file"},
        PgmRejection{"NoSeparator", Bytes("P51 1 255\n0"), "PGM header: no separator after P5"},
        PgmRejection{"MagicOnly", Bytes("P5\n"), "PGM header truncated before width"},
        PgmRejection{"NoHeight", Bytes("P5\n4 "), "PGM header truncated before height"},
        PgmRejection{"CommentEatsHeader", Bytes("P5\n4 # 4 255\n"),
                     "PGM header truncated before height"},
        PgmRejection{"LetterForWidth", Bytes("P5\nw 4 255\n"), "PGM header: width is not a number"},
        PgmRejection{"NegativeHeight", Bytes("P5\n4 -4 255\n"),
                     "PGM header: height is not a number"},
        PgmRejection{"SixteenBit", PgmBytes("P5\n1 1\n65535\n", 2),
                     "PGM maxval 65535 is not supported (only 8-bit PGM with maxval 255)"},
        PgmRejection{"SmallMaxval", PgmBytes("P5\n1 1\n15\n", 1),
                     "PGM maxval 15 is not supported (only 8-bit PGM with maxval 255)"},
        PgmRejection{"NoByteAfterMaxval", Bytes("P5\n1 1\n255"),
                     "PGM header truncated after maxval"},
        PgmRejection{"ZeroWidth", PgmBytes("P5\n0 4\n255\n", 0),
                     "image has a zero dimension (0x4)"},
        PgmRejection{"TruncatedRaster", PgmBytes("P5\n4 4\n255\n", 15),
                     "PGM raster truncated: 15 of 16 bytes"},
        PgmRejection{"TrailingBytes", PgmBytes("P5\n2 2\n255\n", 5),
                     "PGM file has 1 bytes after the raster"},
        PgmRejection{"SideAboveLimit", PgmBytes("P5\n32769 1\n255\n", 1),
                     "image dimensions 32769x1 exceed the limit of 32768 per side"},
        PgmRejection{"PixelsAboveLimit", PgmBytes("P5\n20000 20000\n255\n", 1),
                     "image of 20000x20000 pixels exceeds the limit of 134217728 pixels"},
        // A product that overflows 32 bits is refused by the per-side
        // limit, not wrapped; a field beyond 32 bits is never converted.
        PgmRejection{"ProductOverflows32Bits", PgmBytes("P5\n65536 65536\n255\n", 1),
                     "image dimensions 65536x65536 exceed the limit of 32768 per side"},
        PgmRejection{"FieldBeyond32Bits", PgmBytes("P5\n4294967296 1\n255\n", 1),
                     "PGM header: width 4294967296 is out of range"},
        PgmRejection{"HugeDigits", PgmBytes("P5\n1 99999999999999999999999999999\n255\n", 1),
                     "PGM header: height 999999999999999999999999... is out of range"}),
    [](const ::testing::TestParamInfo<PgmRejection>& info) { return info.param.name; });

TEST(EncodePgm, WritesAHeaderAndTheRaster) {
    Image image;
    image.width = 2;
    image.height = 1;
    image.pixels = {0, 255};
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(EncodePgm(image, &out, &error));
    std::vector<uint8_t> expected = Bytes("P5\n2 1\n255\n");
    expected.push_back(0);
    expected.push_back(255);
    EXPECT_EQ(out, expected);
    image.channels = 3;
    image.pixels.resize(6);
    EXPECT_FALSE(EncodePgm(image, &out, &error));
    EXPECT_EQ(error, "PGM output needs a gray image");
}

// ---- PNG -------------------------------------------------------------------

Image Pattern(int32_t width, int32_t height, int channels) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.resize(size_t(width) * size_t(height) * size_t(channels));
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 37 + i / 5);
    return image;
}

class PngRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(PngRoundTrip, KeepsEveryByte) {
    const Image image = Pattern(7, 5, GetParam());
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodePng(image, &png, &error)) << error;
    EXPECT_EQ(DetectFileKind(png.data(), png.size()), FileKind::Png);
    Image back;
    ASSERT_TRUE(ReadPng(png.data(), png.size(), &back, &error)) << error;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.channels, GetParam());
    EXPECT_EQ(back.pixels, image.pixels);
}

INSTANTIATE_TEST_SUITE_P(Channels, PngRoundTrip, ::testing::Values(1, 2, 3, 4));

std::vector<uint8_t> SmallPng() {
    std::vector<uint8_t> png;
    std::string error;
    EncodePng(Pattern(4, 4, 1), &png, &error);
    return png;
}

// The PNG cut to its first `keep` bytes, or without its last `drop` bytes.
std::vector<uint8_t> PngPrefix(size_t keep) {
    std::vector<uint8_t> png = SmallPng();
    png.resize(keep);
    return png;
}

std::vector<uint8_t> PngWithout(size_t drop) {
    std::vector<uint8_t> png = SmallPng();
    png.resize(png.size() - drop);
    return png;
}

std::vector<uint8_t> PngFollowedBy(size_t extra) {
    std::vector<uint8_t> png = SmallPng();
    png.resize(png.size() + extra, 0x5a);
    return png;
}

// Rewrites the IHDR size fields of a PNG and its CRC, as a lying file would.
std::vector<uint8_t> WithDeclaredSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    // Signature (8), length (4), "IHDR" (4), then width and height.
    auto put = [&png](size_t at, uint32_t v) {
        png[at] = uint8_t(v >> 24);
        png[at + 1] = uint8_t(v >> 16);
        png[at + 2] = uint8_t(v >> 8);
        png[at + 3] = uint8_t(v);
    };
    put(16, width);
    put(20, height);
    const uLong crc = crc32(0L, png.data() + 12, 17);  // type and 13 data bytes
    put(29, uint32_t(crc));
    return png;
}

std::vector<uint8_t> SixteenBitPng() {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_LINEAR_Y;
    const uint16_t pixels[4] = {0, 1000, 30000, 65535};
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr);
    out.resize(size);
    return out;
}

struct PngRejection {
    const char* name;
    std::vector<uint8_t> data;
    const char* messagePrefix;
};

class ReadPngRejects : public ::testing::TestWithParam<PngRejection> {};

TEST_P(ReadPngRejects, WithItsMessage) {
    const PngRejection& c = GetParam();
    Image image;
    std::string error;
    EXPECT_FALSE(ReadPng(c.data.data(), c.data.size(), &image, &error));
    EXPECT_EQ(error.rfind(c.messagePrefix, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, ReadPngRejects,
    ::testing::Values(
        PngRejection{"NotPng", Bytes("P5\n1 1\n255\n0"), "not a PNG file"},
        PngRejection{"SignatureOnly", PngPrefix(8), "PNG header: "},
        PngRejection{"CutInHeader", PngPrefix(20), "PNG header: "},
        PngRejection{"CutInData", PngWithout(20), "PNG data: "},
        // As after a PGM's raster, bytes after the image are refused.
        PngRejection{"TrailingBytes", PngFollowedBy(3), "PNG file has 3 bytes after its end"},
        PngRejection{"SixteenBit", SixteenBitPng(),
                     "16-bit PNG is not supported (8 bits per sample only)"},
        PngRejection{"HugeDeclaredSize", WithDeclaredSize(SmallPng(), 30000, 30000),
                     "image of 30000x30000 pixels exceeds the limit of 134217728 pixels"},
        PngRejection{"SideAboveLimit", WithDeclaredSize(SmallPng(), 1, 40000),
                     "image dimensions 1x40000 exceed the limit of 32768 per side"},
        PngRejection{"LyingLargerSize", WithDeclaredSize(SmallPng(), 4, 9), "PNG data: "}),
    [](const ::testing::TestParamInfo<PngRejection>& info) { return info.param.name; });

TEST(ReadPng, ExpandsAPaletteToRgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 2;
    const uint8_t colormap[6] = {10, 20, 30, 200, 100, 50};
    const uint8_t indices[2] = {1, 0};
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, indices, 0, colormap));
    std::vector<uint8_t> png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, indices, 0, colormap));
    Image out;
    std::string error;
    ASSERT_TRUE(ReadPng(png.data(), size, &out, &error)) << error;
    EXPECT_EQ(out.channels, 3);
    EXPECT_EQ(out.pixels, (std::vector<uint8_t>{200, 100, 50, 10, 20, 30}));
}

TEST(DetectFileKind, KnowsPgmAndPngByTheirFirstBytes) {
    const std::vector<uint8_t> png = SmallPng();
    EXPECT_EQ(DetectFileKind(png.data(), png.size()), FileKind::Png);
    EXPECT_EQ(DetectFileKind(png.data(), 7), FileKind::Unknown);
    const std::vector<uint8_t> pgm = Bytes("P5\n");
    EXPECT_EQ(DetectFileKind(pgm.data(), pgm.size()), FileKind::Pgm);
    const std::vector<uint8_t> ppm = Bytes("P6\n");
    EXPECT_EQ(DetectFileKind(ppm.data(), ppm.size()), FileKind::Unknown);
    EXPECT_EQ(DetectFileKind(nullptr, 0), FileKind::Unknown);
}

// ---- Raw frames --------------------------------------------------------------

struct LayoutCase {
    const char* name;
    RawFormat format;
    int32_t width, height, stride;
    uint64_t frameBytes;  // 0 when refused
    const char* error;
};

class RawLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RawLayoutTable, SizesOrRefusesTheFrame) {
    const LayoutCase& c = GetParam();
    RawLayout layout;
    std::string error;
    const bool ok = MakeRawLayout(c.format, c.width, c.height, c.stride, &layout, &error);
    if (c.frameBytes == 0) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
        return;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(layout.frameBytes, c.frameBytes);
    EXPECT_EQ(layout.lumaBytes, uint64_t(layout.lumaStride) * uint64_t(c.height));
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, RawLayoutTable,
    ::testing::Values(LayoutCase{"Y8", RawFormat::Y8, 5, 3, 0, 15, ""},
                      LayoutCase{"Y8Stride", RawFormat::Y8, 5, 3, 8, 24, ""},
                      LayoutCase{"Nv12", RawFormat::Nv12, 4, 2, 0, 12, ""},
                      LayoutCase{"Nv21Stride", RawFormat::Nv21, 4, 2, 6, 18, ""},
                      LayoutCase{"I420", RawFormat::I420, 1920, 1080, 0, 3110400, ""},
                      LayoutCase{"I420Stride", RawFormat::I420, 4, 2, 8, 24, ""},
                      LayoutCase{"ZeroWidth", RawFormat::Y8, 0, 3, 0, 0,
                                 "frame size must be positive, not 0x3"},
                      LayoutCase{"StrideBelowWidth", RawFormat::Y8, 8, 2, 4, 0,
                                 "stride 4 is smaller than the width 8"},
                      LayoutCase{"OddNv12", RawFormat::Nv12, 5, 4, 0, 0,
                                 "nv12 needs an even width and height, not 5x4"},
                      LayoutCase{"OddI420Stride", RawFormat::I420, 4, 4, 5, 0,
                                 "i420 needs an even stride, not 5"},
                      LayoutCase{"TooWide", RawFormat::Y8, 40000, 1, 0, 0,
                                 "image dimensions 40000x1 exceed the limit of 32768 per side"},
                      LayoutCase{"HugeStride", RawFormat::Y8, 4, 4, 70000, 0,
                                 "stride 70000 exceeds the limit of 65536"},
                      // Within the pixel limit, but the stride makes the frame too large.
                      LayoutCase{"FrameBytesAboveLimit", RawFormat::Nv12, 4096, 32768, 65536, 0,
                                 "frame of 3221225472 bytes exceeds the limit of 536870912 bytes"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(CountRawFrames, NeedsAPositiveWholeNumberOfFrames) {
    RawLayout layout;
    std::string error;
    ASSERT_TRUE(MakeRawLayout(RawFormat::Nv12, 4, 2, 0, &layout, &error));
    uint64_t frames = 0;
    EXPECT_TRUE(CountRawFrames(36, layout, &frames, &error));
    EXPECT_EQ(frames, 3u);
    EXPECT_FALSE(CountRawFrames(37, layout, &frames, &error));
    EXPECT_EQ(error, "input size 37 is not a whole number of nv12 frames of 12 bytes");
    EXPECT_FALSE(CountRawFrames(0, layout, &frames, &error));
    EXPECT_EQ(error, "input file is empty");
}

TEST(SplitRawFrame, PointsAtLumaAndChromaOfEachFrame) {
    RawLayout layout;
    std::string error;
    ASSERT_TRUE(MakeRawLayout(RawFormat::I420, 4, 2, 0, &layout, &error));
    std::vector<uint8_t> data(2 * 12 + 5);  // two frames and a partial third
    RawFrameView view;
    ASSERT_TRUE(SplitRawFrame(data.data(), data.size(), layout, 1, &view, &error));
    EXPECT_EQ(view.luma, data.data() + 12);
    EXPECT_EQ(view.chroma, data.data() + 20);
    EXPECT_EQ(view.chromaBytes, 4u);
    EXPECT_FALSE(SplitRawFrame(data.data(), data.size(), layout, 2, &view, &error));
    EXPECT_EQ(error, "frame 2 is beyond the 2 whole frames of the buffer");
}

TEST(ParseRawFormat, KnowsTheFourNames) {
    for (RawFormat f : {RawFormat::Y8, RawFormat::Nv12, RawFormat::Nv21, RawFormat::I420}) {
        RawFormat parsed = RawFormat::Y8;
        EXPECT_TRUE(ParseRawFormat(RawFormatName(f), &parsed));
        EXPECT_EQ(parsed, f);
    }
    RawFormat parsed;
    EXPECT_FALSE(ParseRawFormat("NV12", &parsed));
    EXPECT_FALSE(ParseRawFormat("yuv", &parsed));
}

}  // namespace
}  // namespace VornTool
