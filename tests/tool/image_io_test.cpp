// Readers and writers of vornswproc on memory buffers: what they accept,
// and a one-line refusal for every malformed or oversized input.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "formats/y4m.h"

namespace VornTool {
namespace {

// Feeds small buffers built in memory to the PGM and PNG codecs, the raw frame layout functions
// and the y4m header parsers, and checks both the decoded result and the text of each refusal.
// Most checks are tables: a struct describes one case, a parameterized test runs it, and an
// instantiation lists the rows and names them. In the layout and y4m header tables an expected
// size of 0, or an empty list of plane offsets, marks a row that must be refused. The rows own
// their bytes, which helpers build before the tests run.
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> PgmBytes(const std::string& header, size_t rasterBytes) {
    std::vector<uint8_t> data = Bytes(header);
    // The raster length is independent of the size the header declares, which lets rows be too
    // short or too long. Values step by 7 and wrap at 256.
    for (size_t i = 0; i < rasterBytes; ++i) data.push_back(uint8_t(i * 7));
    return data;
}

// ---- PGM -------------------------------------------------------------------

TEST(ReadPgm, KeepsTheRasterBytesAndSkipsComments) {
    // Puts a comment right after the magic, a tab and a CRLF as separators, and a comment line
    // before maxval. The raster is 0, 7, 14, 21, 28, 35, and 35 is '#', which must not start a
    // comment there.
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
    // With both pixels being whitespace values, a reader that skipped a run of whitespace would
    // have no raster left.
    data.push_back(' ');
    Image image;
    std::string error;
    ASSERT_TRUE(ReadPgm(data.data(), data.size(), &image, &error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{'\n', ' '}));
}

struct PgmRejection {
    const char* name;
    std::vector<uint8_t> data;
    // The whole message, compared for equality, unlike the prefix used for PNG below.
    const char* message;
};

class ReadPgmRejects : public ::testing::TestWithParam<PgmRejection> {};

TEST_P(ReadPgmRejects, WithItsMessage) {
    const PgmRejection& c = GetParam();
    Image image;
    std::string error;
    EXPECT_FALSE(ReadPgm(c.data.data(), c.data.size(), &image, &error));
    EXPECT_EQ(error, c.message);
    // A refusal must leave no pixels behind in the image, even when it comes as late as the raster
    // check.
    EXPECT_TRUE(image.pixels.empty());
}

// Size limits are checked before the raster length: the oversized rows carry a single raster byte
// and still expect the message about dimensions. 20000x20000 passes the per-side limit but has
// 400000000 pixels, and 65536x65536 would wrap to 0 in 32 bits. In CommentEatsHeader the '#'
// swallows the rest of the line, so the height is what is missing.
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
    // The channel count is left at its default, which the encoder has to accept as gray.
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
    // 2x1 pixels of 3 channels need 6 bytes, so the buffer matches the new shape and the channel
    // count is the one reason to refuse.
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
    // Each factor is widened before multiplying, so the product is not formed in 32-bit int.
    image.pixels.resize(size_t(width) * size_t(height) * size_t(channels));
    // The i / 5 term breaks the even step of 37, so shifted or swapped bytes are likely to show:
    // byte 7 is 259 + 1 = 260, stored as 4.
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 37 + i / 5);
    return image;
}

// The parameter is the number of channels, 1 to 4, which in PNG are gray, gray with alpha, RGB and
// RGBA.
class PngRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(PngRoundTrip, KeepsEveryByte) {
    // Width and height differ and are odd, so swapped dimensions or a wrong row length cannot go
    // unnoticed.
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

// A 4x4 gray image from the project's own encoder. The rows that cut, extend or redeclare a PNG
// all start from it, so each has one known defect.
std::vector<uint8_t> SmallPng() {
    std::vector<uint8_t> png;
    std::string error;
    EncodePng(Pattern(4, 4, 1), &png, &error);
    return png;
}

// The PNG cut to its first `keep` bytes, or without its last `drop` bytes.
std::vector<uint8_t> PngPrefix(size_t keep) {
    std::vector<uint8_t> png = SmallPng();
    // The length must not exceed the file's, since a larger resize would append zeros and not cut.
    png.resize(keep);
    return png;
}

std::vector<uint8_t> PngWithout(size_t drop) {
    std::vector<uint8_t> png = SmallPng();
    // The count must not exceed the file's length, or the unsigned subtraction wraps. A PNG ends
    // with a 12-byte IEND chunk, so dropping 20 bytes also removes the last 8 of the chunk before
    // it.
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
        // PNG stores integers with the high byte first: 30000 is 0x7530 and becomes 00 00 75 30.
        png[at] = uint8_t(v >> 24);
        png[at + 1] = uint8_t(v >> 16);
        png[at + 2] = uint8_t(v >> 8);
        png[at + 3] = uint8_t(v);
    };
    put(16, width);
    put(20, height);
    // The CRC covers the 4 type bytes and 13 data bytes from offset 12, so it is stored at 12 + 17
    // = 29. Without a matching CRC the file could be refused for its checksum before the declared
    // size is looked at.
    const uLong crc = crc32(0L, png.data() + 12, 17);  // type and 13 data bytes
    put(29, uint32_t(crc));
    return png;
}

std::vector<uint8_t> SixteenBitPng() {
    png_image image;
    // libpng's simplified API requires the struct to be zeroed before its version and other fields
    // are set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    // The linear format takes 16-bit samples, and the zero passed after the size below tells
    // libpng not to reduce them to 8 bits.
    image.format = PNG_FORMAT_LINEAR_Y;
    const uint16_t pixels[4] = {0, 1000, 30000, 65535};
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed. The second call writes the file and
    // updates the size, to which the vector is then trimmed.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr);
    out.resize(size);
    return out;
}

struct PngRejection {
    const char* name;
    std::vector<uint8_t> data;
    // Just the start of the message: rows such as "PNG header: " leave the detail after the colon
    // open.
    const char* messagePrefix;
};

class ReadPngRejects : public ::testing::TestWithParam<PngRejection> {};

TEST_P(ReadPngRejects, WithItsMessage) {
    const PngRejection& c = GetParam();
    Image image;
    std::string error;
    EXPECT_FALSE(ReadPng(c.data.data(), c.data.size(), &image, &error));
    // A reverse search limited to position 0 succeeds only if the message starts with the prefix.
    EXPECT_EQ(error.rfind(c.messagePrefix, 0), 0u) << error;
    // The refusal has to stay on one line, whatever text follows the prefix.
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// Eight bytes are the bare signature, and 20 end inside IHDR, after the width and before the
// height. 1x40000 has few pixels but breaks the per-side limit, while 30000x30000 keeps to it and
// has 900000000 pixels. A declared 4x9 is within both limits, so the header passes and the failure
// comes when the data runs out after 4 rows.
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
    // The indices run against the palette's order, so the expected pixels are entry 1 and then
    // entry 0; a reader that returned the palette itself or the raw indices would fail.
    const uint8_t indices[2] = {1, 0};
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, indices, 0, colormap));
    std::vector<uint8_t> png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, indices, 0, colormap));
    Image out;
    std::string error;
    // Passes the size left by the second write and not the vector's length, because the reader
    // refuses bytes after the end of the file.
    ASSERT_TRUE(ReadPng(png.data(), size, &out, &error)) << error;
    EXPECT_EQ(out.channels, 3);
    EXPECT_EQ(out.pixels, (std::vector<uint8_t>{200, 100, 50, 10, 20, 30}));
}

TEST(DetectFileKind, KnowsPgmAndPngByTheirFirstBytes) {
    const std::vector<uint8_t> png = SmallPng();
    EXPECT_EQ(DetectFileKind(png.data(), png.size()), FileKind::Png);
    // Seven bytes are one short of the PNG signature, so a partial match must not count.
    EXPECT_EQ(DetectFileKind(png.data(), 7), FileKind::Unknown);
    const std::vector<uint8_t> pgm = Bytes("P5\n");
    EXPECT_EQ(DetectFileKind(pgm.data(), pgm.size()), FileKind::Pgm);
    const std::vector<uint8_t> ppm = Bytes("P6\n");
    EXPECT_EQ(DetectFileKind(ppm.data(), ppm.size()), FileKind::Unknown);
    // An empty buffer may come with a null pointer; a size of 0 has to be enough to answer
    // Unknown.
    EXPECT_EQ(DetectFileKind(nullptr, 0), FileKind::Unknown);
}

// ---- Raw frames --------------------------------------------------------------

struct LayoutCase {
    const char* name;
    RawFormat format;
    // A stride of 0 means packed rows. Otherwise it is the luma stride and the chroma strides
    // follow from it, rounded up: 7 gives nv21 chroma rows of 8 bytes, and 5 gives i420 chroma
    // rows of 3, so a 4x4 frame takes 20 + 2 * 6 = 32 bytes.
    int32_t width, height, stride;
    uint64_t frameBytes;  // 0 when refused
    const char* error;
};

class RawLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

// The luma size differs from stride times height whenever rows are padded: y8 at 5x3 with stride 8
// is a frame of 24 bytes, but its luma counts 8 * 2 + 5 = 21.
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
    // The mapped plane ends with the last row's width: its padding is copied.
    EXPECT_EQ(layout.lumaBytes,
              uint64_t(layout.lumaStride) * uint64_t(c.height - 1) + uint64_t(c.width));
}

// Odd sizes round the chroma up, as ffmpeg and GStreamer size it: 5x3 i420
// has 3x2 chroma planes, 5x3 nv12 an interleaved plane of 3 pairs by 2 rows.
INSTANTIATE_TEST_SUITE_P(
    Geometry, RawLayoutTable,
    ::testing::Values(LayoutCase{"Y8", RawFormat::Y8, 5, 3, 0, 15, ""},
                      LayoutCase{"Y8Stride", RawFormat::Y8, 5, 3, 8, 24, ""},
                      LayoutCase{"Nv12", RawFormat::Nv12, 4, 2, 0, 12, ""},
                      LayoutCase{"Nv21Stride", RawFormat::Nv21, 4, 2, 6, 18, ""},
                      LayoutCase{"I420", RawFormat::I420, 1920, 1080, 0, 3110400, ""},
                      LayoutCase{"I420Stride", RawFormat::I420, 4, 2, 8, 24, ""},
                      LayoutCase{"OddI420", RawFormat::I420, 5, 3, 0, 15 + 2 * 6, ""},
                      LayoutCase{"OddYv12", RawFormat::Yv12, 1, 1, 0, 3, ""},
                      LayoutCase{"OddNv12", RawFormat::Nv12, 5, 3, 0, 15 + 12, ""},
                      LayoutCase{"OddNv12Stride", RawFormat::Nv21, 5, 4, 7, 28 + 8 * 2, ""},
                      LayoutCase{"OddI420Stride", RawFormat::I420, 4, 4, 5, 20 + 2 * 6, ""},
                      LayoutCase{"Nv16", RawFormat::Nv16, 4, 3, 0, 24, ""},
                      LayoutCase{"OddNv61", RawFormat::Nv61, 3, 3, 0, 9 + 12, ""},
                      LayoutCase{"OddI422", RawFormat::I422, 5, 3, 0, 15 + 2 * 9, ""},
                      LayoutCase{"OddI444", RawFormat::I444, 5, 3, 0, 45, ""},
                      LayoutCase{"ZeroWidth", RawFormat::Y8, 0, 3, 0, 0,
                                 "frame size must be positive, not 0x3"},
                      LayoutCase{"StrideBelowWidth", RawFormat::Y8, 8, 2, 4, 0,
                                 "stride 4 is smaller than the width 8"},
                      LayoutCase{"TooWide", RawFormat::Y8, 40000, 1, 0, 0,
                                 "image dimensions 40000x1 exceed the limit of 32768 per side"},
                      LayoutCase{"HugeStride", RawFormat::Y8, 4, 4, 70000, 0,
                                 "stride 70000 exceeds the limit of 65536"},
                      // Within the pixel limit, but the stride makes the frame too large.
                      LayoutCase{"FrameBytesAboveLimit", RawFormat::Nv12, 4096, 32768, 65536, 0,
                                 "frame of 3221225472 bytes exceeds the limit of 536870912 bytes"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// Layouts described plane by plane, as GStreamer's rawvideoparse takes them.
struct PlaneCase {
    const char* name;
    RawFormat format;
    int32_t width, height;
    // One value a plane, or empty to have them worked out. With strides 8 and 6 and no offsets,
    // 5x3 nv12 puts chroma at 8 * 3 = 24 and ends at 24 + 6 * 2 = 36.
    std::vector<int64_t> strides, offsets;
    // Zero lets the frame end with its furthest plane. A larger value adds trailing padding: 4x2
    // y8 needs 8 bytes, and 16 leaves 8 unused.
    uint64_t frameSize;
    std::vector<uint64_t> planeOffsets;  // expected; empty when refused
    uint64_t frameBytes;
    const char* error;
};

class RawPlaneTable : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(RawPlaneTable, PlacesOrRefusesThePlanes) {
    const PlaneCase& c = GetParam();
    RawLayoutRequest request;
    request.strides = c.strides;
    request.offsets = c.offsets;
    request.frameSize = c.frameSize;
    RawLayout layout;
    std::string error;
    const bool ok = MakeRawLayout(c.format, c.width, c.height, request, &layout, &error);
    // An accepted layout has at least the luma plane, so an empty list can stand for a refusal.
    if (c.planeOffsets.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
        return;
    }
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(size_t(layout.planeCount), c.planeOffsets.size());
    for (int p = 0; p < layout.planeCount; ++p)
        EXPECT_EQ(layout.planes[p].offset, c.planeOffsets[size_t(p)]) << "plane " << p;
    EXPECT_EQ(layout.frameBytes, c.frameBytes);
}

// GStreamer's I420 at 1281x721: rows padded to 4 bytes, and a padding row
// after the odd luma plane (its chroma planes start at 1284 * 722).
constexpr uint64_t kGstU = 1284ull * 722, kGstV = kGstU + 644ull * 361;

// The two nv12 rows with chroma at byte 12 mark the border of an overlap. With stride 8 and width
// 4, four luma rows reach byte 3 * 8 + 3 = 27, so chroma at 12 is refused; two rows reach byte 11,
// so it is accepted. OffsetsInAnyOrder has luma last, at bytes 6 to 9, which makes the frame 10
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Planes, RawPlaneTable,
    ::testing::Values(
        PlaneCase{"GstI420",
                  RawFormat::I420,
                  1281,
                  721,
                  {1284, 644, 644},
                  {0, kGstU, kGstV},
                  kGstV + 644 * 361,
                  {0, kGstU, kGstV},
                  kGstV + 644 * 361,
                  ""},
        PlaneCase{"StridesOnlyPackPlanes", RawFormat::Nv12, 5, 3, {8, 6}, {}, 0, {0, 24}, 36, ""},
        PlaneCase{"FrameSizeAddsTrailingPadding", RawFormat::Y8, 4, 2, {}, {}, 16, {0}, 16, ""},
        PlaneCase{"OffsetsInAnyOrder", RawFormat::I422, 2, 2, {}, {6, 0, 4}, 0, {6, 0, 4}, 10, ""},
        PlaneCase{"TooFewStrides",
                  RawFormat::I420,
                  4,
                  4,
                  {4, 2},
                  {},
                  0,
                  {},
                  0,
                  "--plane-strides needs 3 values for i420 (one a plane), not 2"},
        PlaneCase{"TooManyOffsets",
                  RawFormat::Y8,
                  4,
                  4,
                  {},
                  {0, 16},
                  0,
                  {},
                  0,
                  "--plane-offsets needs 1 value for y8 (one a plane), not 2"},
        PlaneCase{"ChromaStrideBelowRow",
                  RawFormat::Nv12,
                  5,
                  2,
                  {5, 5},
                  {},
                  0,
                  {},
                  0,
                  "stride 5 of plane 1 is smaller than its rows of 6 bytes"},
        PlaneCase{"ZeroStride",
                  RawFormat::I444,
                  2,
                  2,
                  {2, 0, 2},
                  {},
                  0,
                  {},
                  0,
                  "stride 0 of plane 1 is not positive"},
        PlaneCase{"FrameSizeCutsAPlane",
                  RawFormat::I420,
                  4,
                  2,
                  {},
                  {},
                  11,
                  {},
                  0,
                  "plane 2 ends at byte 12, beyond the frame of 11 bytes"},
        PlaneCase{"ChromaInsideLuma",
                  RawFormat::Nv12,
                  4,
                  4,
                  {8, 4},
                  {0, 12},
                  0,
                  {},
                  0,
                  "plane 1 (bytes 12 to 19) overlaps the luma plane (bytes 0 to 27)"},
        // The luma plane's last row ends at its width: a plane may start in
        // the padding after it.
        PlaneCase{
            "ChromaInLastRowPadding", RawFormat::Nv12, 4, 2, {8, 4}, {0, 12}, 0, {0, 12}, 16, ""}),
    [](const ::testing::TestParamInfo<PlaneCase>& info) { return info.param.name; });

TEST(CountRawFrames, NeedsAPositiveWholeNumberOfFrames) {
    RawLayout layout;
    std::string error;
    ASSERT_TRUE(MakeRawLayout(RawFormat::Nv12, 4, 2, 0, &layout, &error));
    uint64_t frames = 0;
    // A 4x2 nv12 frame is 8 luma and 4 chroma bytes, so 36 bytes are three frames and 37 leave one
    // over. An empty input divides evenly too, and therefore needs its own refusal.
    EXPECT_TRUE(CountRawFrames(36, layout, &frames, &error));
    EXPECT_EQ(frames, 3u);
    EXPECT_FALSE(CountRawFrames(37, layout, &frames, &error));
    EXPECT_EQ(error, "input size 37 is not a whole number of nv12 frames of 12 bytes");
    EXPECT_FALSE(CountRawFrames(0, layout, &frames, &error));
    EXPECT_EQ(error, "input is empty");
}

TEST(SplitRawFrame, PointsAtThePlanesOfEachFrame) {
    RawLayout layout;
    std::string error;
    ASSERT_TRUE(MakeRawLayout(RawFormat::I420, 4, 2, 0, &layout, &error));
    // At 12 bytes a frame the 29 bytes hold two whole frames, so index 1 is the last valid one and
    // the 5 bytes left over do not make index 2 readable.
    std::vector<uint8_t> data(2 * 12 + 5);  // two frames and a partial third
    RawFrameView view;
    ASSERT_TRUE(SplitRawFrame(data.data(), data.size(), layout, 1, &view, &error));
    EXPECT_EQ(view.frame, data.data() + 12);
    EXPECT_EQ(view.planes[0], data.data() + 12);
    // The second frame starts at 12; its 8 luma bytes put the first chroma plane at 20, whose 2
    // bytes put the second at 22. The view points into the caller's buffer, so that must outlive
    // it.
    EXPECT_EQ(view.planes[1], data.data() + 20);
    EXPECT_EQ(view.planes[2], data.data() + 22);
    EXPECT_FALSE(SplitRawFrame(data.data(), data.size(), layout, 2, &view, &error));
    EXPECT_EQ(error, "frame 2 is beyond the 2 whole frames of the buffer");
}

TEST(ParseRawFormat, KnowsTheToolsAndGStreamersNames) {
    const std::pair<const char*, RawFormat> names[] = {
        {"y8", RawFormat::Y8},     {"GRAY8", RawFormat::Y8},  {"nv12", RawFormat::Nv12},
        {"NV21", RawFormat::Nv21}, {"i420", RawFormat::I420}, {"YV12", RawFormat::Yv12},
        {"nv16", RawFormat::Nv16}, {"NV61", RawFormat::Nv61}, {"i422", RawFormat::I422},
        {"Y42B", RawFormat::I422}, {"i444", RawFormat::I444}, {"y444", RawFormat::I444}};
    for (const auto& [name, format] : names) {
        RawFormat parsed = RawFormat::Y8;
        EXPECT_TRUE(ParseRawFormat(name, &parsed)) << name;
        EXPECT_EQ(parsed, format) << name;
        // The name the tool prints for a format must parse back to the same format, so names in
        // messages can be used as option values.
        EXPECT_TRUE(ParseRawFormat(RawFormatName(format), &parsed));
        EXPECT_EQ(parsed, format);
    }
    RawFormat parsed;
    EXPECT_FALSE(ParseRawFormat("yuv", &parsed));
    // Y41B is a real GStreamer name, for 4:1:1 video, but not one the parser takes.
    EXPECT_FALSE(ParseRawFormat("Y41B", &parsed));
}

// ---- y4m headers ---------------------------------------------------------------

struct Y4mCase {
    const char* name;
    const char* header;
    // Refused rows hold Y8 here as a filler that is not compared.
    RawFormat format;     // when accepted
    uint64_t frameBytes;  // 0 when refused
    const char* error;
};

class Y4mHeaderTable : public ::testing::TestWithParam<Y4mCase> {};

TEST_P(Y4mHeaderTable, ReadsOrRefusesTheStreamHeader) {
    const Y4mCase& c = GetParam();
    const std::string text = c.header;
    Y4mStream stream;
    std::string error;
    const bool ok =
        ParseY4mHeader(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &stream, &error);
    if (c.frameBytes == 0) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
        return;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(stream.layout.format, c.format);
    EXPECT_EQ(stream.layout.frameBytes, c.frameBytes);
}

// Parameters may come in any order, as PalDvSiting shows, and a missing C means 420. Ffmpeg420
// rounds its chroma up to 18x10, giving 665 + 360 = 1025 bytes. ZeroHeight and Huge expect the
// wording of the raw layout table behind a "y4m header: " prefix.
INSTANTIATE_TEST_SUITE_P(
    Headers, Y4mHeaderTable,
    ::testing::Values(
        Y4mCase{"Ffmpeg420", "YUV4MPEG2 W35 H19 F5:1 Ip A1:1 C420jpeg XYSCSS=420JPEG\n",
                RawFormat::I420, 35 * 19 + 2 * 18 * 10, ""},
        Y4mCase{"NoChromaIs420", "YUV4MPEG2 W4 H2 F25:1\n", RawFormat::I420, 12, ""},
        Y4mCase{"Mpeg2Siting", "YUV4MPEG2 W4 H2 C420mpeg2\n", RawFormat::I420, 12, ""},
        Y4mCase{"PalDvSiting", "YUV4MPEG2 C420paldv W4 H2\n", RawFormat::I420, 12, ""},
        Y4mCase{"Plain420", "YUV4MPEG2 W4 H2 C420\n", RawFormat::I420, 12, ""},
        Y4mCase{"Odd422", "YUV4MPEG2 W5 H3 C422\n", RawFormat::I422, 15 + 2 * 9, ""},
        Y4mCase{"Odd444", "YUV4MPEG2 W3 H1 C444\n", RawFormat::I444, 9, ""},
        Y4mCase{"Mono", "YUV4MPEG2 W3 H3 Cmono\n", RawFormat::Y8, 9, ""},
        Y4mCase{"TenBit", "YUV4MPEG2 W4 H2 C420p10 XYSCSS=420P10\n", RawFormat::Y8, 0,
                "y4m chroma layout C420p10 is not supported (8-bit 420, 422, 444 and mono only)"},
        Y4mCase{"Alpha", "YUV4MPEG2 W4 H2 C444alpha\n", RawFormat::Y8, 0,
                "y4m chroma layout C444alpha is not supported (8-bit 420, 422, 444 and mono "
                "only)"},
        Y4mCase{"Mono16", "YUV4MPEG2 W4 H2 Cmono16\n", RawFormat::Y8, 0,
                "y4m chroma layout Cmono16 is not supported (8-bit 420, 422, 444 and mono only)"},
        Y4mCase{"NoHeight", "YUV4MPEG2 W4 C420\n", RawFormat::Y8, 0,
                "y4m header has no W and H parameters"},
        Y4mCase{"BadWidth", "YUV4MPEG2 W4x H2\n", RawFormat::Y8, 0,
                "y4m header: width '4x' is not a number"},
        Y4mCase{"ZeroHeight", "YUV4MPEG2 W4 H0\n", RawFormat::Y8, 0,
                "y4m header: frame size must be positive, not 4x0"},
        Y4mCase{"Huge", "YUV4MPEG2 W99999 H2\n", RawFormat::Y8, 0,
                "y4m header: image dimensions 99999x2 exceed the limit of 32768 per side"},
        Y4mCase{"NoNewline", "YUV4MPEG2 W4 H2", RawFormat::Y8, 0, "y4m stream header truncated"},
        Y4mCase{"NotY4m", "YUV4MPEG W4 H2\n", RawFormat::Y8, 0,
                "not a y4m stream (no YUV4MPEG2 header)"}),
    [](const ::testing::TestParamInfo<Y4mCase>& info) { return info.param.name; });

TEST(Y4mFrameHeader, TakesFrameLinesWithParametersOnly) {
    std::string error;
    // All calls share one error string, so each message is checked right after the call that set
    // it.
    auto check = [&error](const std::string& line) {
        return CheckY4mFrameHeader(reinterpret_cast<const uint8_t*>(line.data()), line.size(),
                                   &error);
    };
    EXPECT_TRUE(check("FRAME\n"));
    EXPECT_TRUE(check("FRAME Ib XYZ\n"));
    // Starting with FRAME is not enough: the next byte has to end the word, by a space or a
    // newline.
    EXPECT_FALSE(check("FRAMES\n"));
    EXPECT_EQ(error, "no FRAME header");
    // A line that stops partway through the word could still become a header, so it counts as
    // truncated and not as a wrong one. The same goes for parameters with no newline after them.
    EXPECT_FALSE(check("FRA"));
    EXPECT_EQ(error, "FRAME header truncated");
    EXPECT_FALSE(check("FRAME Ib"));
    EXPECT_EQ(error, "FRAME header truncated");
}

}  // namespace
}  // namespace VornTool
