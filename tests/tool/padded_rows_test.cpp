// Raw frames whose luma rows are padded (stride above the width), through the
// tool: the LTM copies every row's padding, the last row's included, so the
// tool's buffers must hold height x stride bytes even where the frame ends
// after the last pixel. In the sanitizer builds a buffer short of that is a
// heap overflow; everywhere the output must be the frame with its luma pixels
// as a direct library call maps them and every other byte as it came.
// Also the tool's one place that calls the library: it never hands over a
// buffer smaller than what the call may touch.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "request_builder.h"
#include "request_oracle.h"
#include "tonemap/plane_extent.h"
#include "tonemap/tone_request.h"
#include "tool_test_util.h"
#include "vorn/hostplatform.h"

namespace VornToolTest {
namespace {

struct PaddedCase {
    const char* name;
    std::vector<std::string> layout;  // --format, --size and the layout options
    int32_t width, height, stride;
    size_t lumaOffset, frameBytes, frames;
};

const PaddedCase kPaddedCases[] = {
    // The frame holds the last row's padding (packed y8: height x stride).
    {"Y8Packed", {"--format", "y8", "--size", "22x18", "--stride", "23"}, 22, 18, 23, 0, 414, 2},
    // The frame ends at the last pixel: the last row's padding is not in the file.
    {"Y8EndsAtLastPixel",
     {"--format", "y8", "--size", "22x18", "--stride", "23", "--frame-size", "413"},
     22,
     18,
     23,
     0,
     413,
     2},
    // A row pitch of 65536 bytes for one-pixel rows.
    {"Y8WidestStride",
     {"--format", "y8", "--size", "1x100", "--stride", "65536"},
     1,
     100,
     65536,
     0,
     6553600,
     1},
    // GStreamer's own I420 layout of a 1282x720 frame.
    {"GStreamerI420",
     {"--format", "i420", "--size", "1282x720", "--plane-strides", "1284,644,644",
      "--plane-offsets", "0,924480,1156320", "--frame-size", "1388160"},
     1282,
     720,
     1284,
     0,
     1388160,
     2},
    // Chroma right after the luma's last pixel, inside where its padding would be.
    {"ChromaAfterLastPixel",
     {"--format", "i420", "--size", "6x4", "--plane-strides", "8,3,3", "--plane-offsets", "2,32,38",
      "--frame-size", "44"},
     6,
     4,
     8,
     2,
     44,
     3},
};

struct Mode {
    const char* name;
    std::vector<std::string> command;
    bool inPlace;
};

const Mode kModes[] = {
    {"Ltm", {"ltm"}, false},
    {"LtmInPlace", {"ltm", "--in-place"}, true},
    {"AdaptiveGtm", {"gtm", "--adaptive"}, false},
    {"AdaptiveGtmInPlace", {"gtm", "--adaptive", "--in-place"}, true},
};

// The frames as the contract defines the output: the LTM passes the plane
// through; the GTM maps the pixels, here by a direct in-place call on a copy
// of each luma plane, and leaves every other byte.
std::vector<uint8_t> Expected(const PaddedCase& c, const Mode& mode,
                              const std::vector<uint8_t>& input) {
    std::vector<uint8_t> out = input;
    if (mode.command[0] == "ltm") return out;
    VornHost::ScopedLogCapture quiet;
    for (size_t f = 0; f < c.frames; ++f) {
        uint8_t* luma = out.data() + f * c.frameBytes + c.lumaOffset;
        std::vector<uint8_t> plane(VornPlaneExtentOf(0, c.width, c.height, c.stride).length);
        std::memcpy(plane.data(), luma, plane.size());
        VornTest::GtmCase gtm;
        gtm.width = c.width;
        gtm.height = c.height;
        gtm.stride = c.stride;
        gtm.inPlace = 1;
        Vorn::SWProcGTMParams params = VornTest::MakeGtmParams(gtm, plane.data(), nullptr);
        EXPECT_EQ(VornTest::ProcessGtm(params), Vorn::SWResultSuccess);
        for (int32_t r = 0; r < c.height; ++r)
            std::memcpy(luma + size_t(r) * size_t(c.stride),
                        plane.data() + size_t(r) * size_t(c.stride), size_t(c.width));
    }
    return out;
}

class PaddedRows : public ::testing::TestWithParam<std::tuple<PaddedCase, Mode>> {};

TEST_P(PaddedRows, OutputIsTheFrameWithItsPixelsMappedAsTheContractSays) {
    const PaddedCase& c = std::get<0>(GetParam());
    const Mode& mode = std::get<1>(GetParam());
    ScratchDir dir;
    // Dark pixels (a table far from the identity), every byte different.
    std::mt19937 random(7);
    std::vector<uint8_t> input(c.frameBytes * c.frames);
    for (uint8_t& b : input) b = uint8_t(random() & 0x3f);
    WriteBytes(dir / "in.raw", input);

    std::vector<std::string> args = mode.command;
    args.insert(args.end(), c.layout.begin(), c.layout.end());
    args.push_back(dir / "in.raw");
    args.push_back(dir / "out.raw");
    const ToolRun run = RunTool(dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> output = ReadBytes(dir / "out.raw");
    const std::vector<uint8_t> expected = Expected(c, mode, input);
    ASSERT_EQ(output.size(), expected.size());
    size_t firstDifference = 0;
    while (firstDifference < output.size() && output[firstDifference] == expected[firstDifference])
        ++firstDifference;
    EXPECT_EQ(firstDifference, output.size()) << "first wrong byte";
    EXPECT_EQ(ReadBytes(dir / "in.raw"), input);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PaddedRows,
                         ::testing::Combine(::testing::ValuesIn(kPaddedCases),
                                            ::testing::ValuesIn(kModes)),
                         [](const ::testing::TestParamInfo<std::tuple<PaddedCase, Mode>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// ---- The extent every buffer is sized from -----------------------------------

// The shared extent against the request model's own, signed geometries included.
TEST(PlaneExtent, AgreesWithTheRequestModel) {
    const VornTest::Geometry geometries[] = {
        {16, 16, 16}, {22, 18, 23}, {3, 2, 8},  {16, 2, 8}, {1, 100, 65536},
        {5, 3, -7},   {-4, 16, 16}, {4, -2, 8}, {0, 3, 3},  {7, 1, -3}};
    for (const VornTest::Geometry& g : geometries) {
        const VornPlaneExtent gtm = VornPlaneExtentOf(0, g.width, g.height, g.stride);
        const VornOracle::Footprint wantGtm = VornOracle::GtmFootprint(g.width, g.height, g.stride);
        EXPECT_EQ(gtm.low, wantGtm.low) << g;
        EXPECT_EQ(gtm.length, wantGtm.length) << g;
        const VornPlaneExtent ltm = VornPlaneExtentOf(1, g.width, g.height, g.stride);
        const VornOracle::Footprint wantLtm = VornOracle::LtmFootprint(g.height, g.stride);
        EXPECT_EQ(ltm.low, wantLtm.low) << g;
        EXPECT_EQ(ltm.length, wantLtm.length) << g;
    }
}

struct ShortBufferCase {
    const char* name;
    VornTool::ToneKind kind;
    bool inPlace;
    size_t inputBytes, outputBytes;
    Vorn::SWResult result;
};

// 22x18 at stride 23: the GTM touches 413 bytes, the LTM 414.
TEST(MapPlane, NeverHandsTheLibraryABufferShorterThanTheCallTouches) {
    using VornTool::ToneKind;
    VornHost::ScopedLogCapture quiet;
    const ShortBufferCase cases[] = {
        {"gtm exact", ToneKind::AdaptiveGtm, false, 413, 413, Vorn::SWResultSuccess},
        {"gtm input short", ToneKind::AdaptiveGtm, false, 412, 413, Vorn::SWResultInvalidArg},
        {"gtm output short", ToneKind::FixedGtm, false, 413, 412, Vorn::SWResultInvalidArg},
        {"gtm in place, no output", ToneKind::AdaptiveGtm, true, 413, 0, Vorn::SWResultSuccess},
        {"ltm exact", ToneKind::Ltm, false, 414, 414, Vorn::SWResultSuccess},
        {"ltm output ends at the last pixel", ToneKind::Ltm, false, 414, 413,
         Vorn::SWResultInvalidArg},
        {"ltm input ends at the last pixel", ToneKind::Ltm, false, 413, 414,
         Vorn::SWResultInvalidArg},
        {"ltm in place", ToneKind::Ltm, true, 414, 0, Vorn::SWResultSuccess},
    };
    for (const ShortBufferCase& c : cases) {
        VornTool::ToneRequest request;
        request.kind = c.kind;
        request.gamma = 2.2f;
        request.inPlace = c.inPlace;
        std::vector<uint8_t> in(c.inputBytes + 1, 9), out(c.outputBytes + 1, 0);
        const std::vector<uint8_t> inBefore = in, outBefore = out;
        EXPECT_EQ(VornTool::MapPlane(request, in.data(), c.inputBytes, out.data(), c.outputBytes,
                                     22, 18, 23),
                  c.result)
            << c.name;
        if (c.result == Vorn::SWResultInvalidArg) {
            EXPECT_EQ(in, inBefore) << c.name;
            EXPECT_EQ(out, outBefore) << c.name;
        }
    }
    EXPECT_EQ(VornTool::PlaneBytes(VornTool::ToneKind::Ltm, 22, 18, 23), 414u);
    EXPECT_EQ(VornTool::PlaneBytes(VornTool::ToneKind::FixedGtm, 22, 18, 23), 413u);
}

}  // namespace
}  // namespace VornToolTest
