// The stored codes are the data: a PNG tagged with gAMA, sRGB, iCCP or cHRM
// is read as stored, maps as the same codes in a PGM (or an untagged colour
// PNG) do, and its output carries those chunks unchanged.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "formats/image_io.h"
#include "tool_test_util.h"

namespace VornToolTest {
namespace {

using VornTool::Image;

enum class Tag { None, Gamma1, GammaAndChrm, Srgb, Iccp };

// A small ICC profile header (no tags) of the colour space the image has:
// what libpng checks of one.
std::vector<uint8_t> IccProfile(bool gray) {
    std::vector<uint8_t> profile(132, 0);
    profile[3] = 132;                                      // size
    std::memcpy(&profile[8], "\x04\x30\x00\x00", 4);       // version 4.3
    std::memcpy(&profile[12], "mntr", 4);                  // display class
    std::memcpy(&profile[16], gray ? "GRAY" : "RGB ", 4);  // colour space
    std::memcpy(&profile[20], "XYZ ", 4);                  // connection space
    std::memcpy(&profile[36], "acsp", 4);                  // signature
    std::memcpy(&profile[68], "\x00\x00\xf6\xd6\x00\x01\x00\x00\x00\x00\xd3\x2d", 12);  // D50
    return profile;
}

bool WriteTagged(png_structp png, png_infop info, const Image& image, Tag tag,
                 const std::vector<uint8_t>& profile, std::vector<uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(
        png, out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 image.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    switch (tag) {
        case Tag::None: break;
        case Tag::Gamma1: png_set_gAMA_fixed(png, info, PNG_FP_1); break;
        case Tag::GammaAndChrm:
            png_set_gAMA_fixed(png, info, 45455);
            png_set_cHRM_fixed(png, info, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
            break;
        case Tag::Srgb: png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL); break;
        case Tag::Iccp:
            png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                         png_uint_32(profile.size()));
            break;
    }
    png_write_info(png, info);
    const size_t pitch = size_t(image.width) * size_t(image.channels);
    for (int32_t y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.pixels.data() + y * pitch));
    png_write_end(png, nullptr);
    return true;
}

// The image as a PNG with the given colour chunks, written by libpng itself.
std::vector<uint8_t> TaggedPng(const Image& image, Tag tag) {
    const std::vector<uint8_t> profile = IccProfile(image.channels == 1);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    EXPECT_TRUE(WriteTagged(png, info, image, tag, profile, &out));
    png_destroy_write_struct(&png, &info);
    return out;
}

// The chunks of a PNG other than IHDR, IDAT and IEND, each whole, in order.
std::vector<uint8_t> AncillaryChunks(const std::vector<uint8_t>& png) {
    std::vector<uint8_t> chunks;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const size_t length = size_t(png[pos]) << 24 | size_t(png[pos + 1]) << 16 |
                              size_t(png[pos + 2]) << 8 | png[pos + 3];
        const std::string type(png.begin() + pos + 4, png.begin() + pos + 8);
        if (type != "IHDR" && type != "IDAT" && type != "IEND")
            chunks.insert(chunks.end(), png.begin() + pos, png.begin() + pos + 12 + length);
        pos += 12 + length;
    }
    return chunks;
}

// A dark frame (mean 30): the adaptive curve is steep, so any change of the
// codes on reading shows in the library's report and in the output.
Image DarkFrame(int channels) {
    Image image;
    image.width = 64;
    image.height = 64;
    image.channels = channels;
    image.pixels.resize(size_t(64 * 64 * channels));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint8_t((i * 7 + i / 64 * 3) % 61);
    return image;
}

struct ChunkCase {
    const char* name;
    Tag tag;
    int channels;
};

void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << c.name;
}

const ChunkCase kChunkCases[] = {
    {"GrayGamma1", Tag::Gamma1, 1}, {"GrayGammaChrm", Tag::GammaAndChrm, 1},
    {"GraySrgb", Tag::Srgb, 1},     {"GrayIccp", Tag::Iccp, 1},
    {"RgbGamma1", Tag::Gamma1, 3},  {"RgbGammaChrm", Tag::GammaAndChrm, 3},
    {"RgbSrgb", Tag::Srgb, 3},      {"RgbIccp", Tag::Iccp, 3},
};

class TaggedPngRead : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(TaggedPngRead, GivesTheStoredCodesAndKeepsTheChunks) {
    const ChunkCase& c = GetParam();
    const Image frame = DarkFrame(c.channels);
    const std::vector<uint8_t> tagged = TaggedPng(frame, c.tag);
    const std::vector<uint8_t> chunks = AncillaryChunks(tagged);
    ASSERT_FALSE(chunks.empty());
    Image image;
    std::string error;
    ASSERT_TRUE(VornTool::ReadPng(tagged.data(), tagged.size(), &image, &error)) << error;
    EXPECT_EQ(image.pixels, frame.pixels);
    EXPECT_EQ(image.colorChunks, chunks);
    // Written and read again: the same chunks, byte for byte, and the same codes.
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(VornTool::EncodePng(image, &encoded, &error)) << error;
    EXPECT_EQ(AncillaryChunks(encoded), chunks);
    Image again;
    ASSERT_TRUE(VornTool::ReadPng(encoded.data(), encoded.size(), &again, &error)) << error;
    EXPECT_EQ(again.pixels, frame.pixels);
}

INSTANTIATE_TEST_SUITE_P(Chunks, TaggedPngRead, ::testing::ValuesIn(kChunkCases),
                         [](const ::testing::TestParamInfo<ChunkCase>& info) {
                             return info.param.name;
                         });

TEST(TaggedPngRead, LeavesOutAColourChunkWhoseCrcIsWrong) {
    std::vector<uint8_t> tagged = TaggedPng(DarkFrame(1), Tag::Gamma1);
    // Signature 8, IHDR 25, then gAMA: length 4, type 4, data 4, CRC 4.
    ASSERT_EQ(std::string(tagged.begin() + 37, tagged.begin() + 41), "gAMA");
    tagged[8 + 25 + 12] ^= 1;  // the CRC's first byte
    Image image;
    std::string error;
    ASSERT_TRUE(VornTool::ReadPng(tagged.data(), tagged.size(), &image, &error)) << error;
    EXPECT_TRUE(image.colorChunks.empty());
}

// The whole tool: the tagged PNG maps as its untagged twin does (a PGM for
// gray), with the same report, and the output PNG keeps the chunks. Both the
// adaptive curve and the identity (which must leave every code as it is).
class TaggedPngMapped : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(TaggedPngMapped, AsTheUntaggedCodes) {
    const ChunkCase& c = GetParam();
    const Image frame = DarkFrame(c.channels);
    ScratchDir dir;
    const std::string tagged = dir / "tagged.png";
    const std::string plain = dir / (c.channels == 1 ? "plain.pgm" : "plain.png");
    WriteBytes(tagged, TaggedPng(frame, c.tag));
    std::vector<uint8_t> plainBytes;
    std::string error;
    ASSERT_TRUE(c.channels == 1 ? VornTool::EncodePgm(frame, &plainBytes, &error)
                                : VornTool::EncodePng(frame, &plainBytes, &error));
    WriteBytes(plain, plainBytes);
    for (const std::vector<std::string>& curve :
         {std::vector<std::string>{"--adaptive"}, {"--gamma", "1", "--gain", "1"}}) {
        std::vector<std::string> args = {"gtm"};
        args.insert(args.end(), curve.begin(), curve.end());
        std::vector<std::string> plainArgs = args, taggedArgs = args;
        plainArgs.insert(plainArgs.end(), {plain, dir / "plain-out.png"});
        taggedArgs.insert(taggedArgs.end(), {tagged, dir / "tagged-out.png"});
        const ToolRun plainRun = RunTool(dir, plainArgs);
        const ToolRun taggedRun = RunTool(dir, taggedArgs);
        ASSERT_EQ(plainRun.exitCode, 0) << plainRun.err;
        ASSERT_EQ(taggedRun.exitCode, 0) << taggedRun.err;
        EXPECT_EQ(taggedRun.out, plainRun.out) << curve[0];
        const std::vector<uint8_t> plainOut = ReadBytes(dir / "plain-out.png");
        const std::vector<uint8_t> taggedOut = ReadBytes(dir / "tagged-out.png");
        Image plainImage, taggedImage;
        ASSERT_TRUE(VornTool::ReadPng(plainOut.data(), plainOut.size(), &plainImage, &error));
        ASSERT_TRUE(VornTool::ReadPng(taggedOut.data(), taggedOut.size(), &taggedImage, &error));
        EXPECT_EQ(taggedImage.pixels, plainImage.pixels) << curve[0];
        EXPECT_EQ(AncillaryChunks(taggedOut), AncillaryChunks(ReadBytes(tagged))) << curve[0];
        if (curve[0] == "--gamma") {
            EXPECT_EQ(taggedImage.pixels, frame.pixels);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, TaggedPngMapped, ::testing::ValuesIn(kChunkCases),
                         [](const ::testing::TestParamInfo<ChunkCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace VornToolTest
