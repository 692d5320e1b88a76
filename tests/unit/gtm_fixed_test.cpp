// The fixed GTM flavour (its table rule, the gamma check, lines 305/309) and
// the tone-table application shared with the adaptive flavour (in place,
// overlapping planes).
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace VornTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::string Line305(int width, const std::string& gamma, const std::string& gain) {
    return "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:305 SWProcessApplyFixedGTM() "
           "Applying Fixed GTM, width: " +
           std::to_string(width) + ", height: 16, stride: 16, gamma: " + gamma + ", gain: " + gain;
}

std::string Line309(const std::string& gamma, const std::string& gain) {
    return "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:309 SWProcessApplyFixedGTM() "
           "Invalid values " +
           gamma + " " + gain;
}

// Expected table: explicit probes, plus optionally one value from `fromX` up.
struct FixedCase {
    const char* name;
    float gamma;
    float gain;
    Vorn::SWResult result;
    std::vector<std::pair<int, int>> probes;  // x, entry
    int fromX;                                // -1: no run
    int runValue;
    std::vector<std::string> lines;
};

std::vector<std::pair<int, int>> Ramp(int from, int to, int factor) {
    std::vector<std::pair<int, int>> probes;
    for (int x = from; x <= to; ++x) probes.push_back({x, x * factor});
    return probes;
}

class FixedTableTest : public LoggedTest, public ::testing::WithParamInterface<FixedCase> {};

// The input is the 0..255 ramp, so the output plane is the table itself.
TEST_P(FixedTableTest, BuildsTheTableAndReports) {
    const FixedCase& c = GetParam();
    const std::vector<uint8_t> input = RampPlane();
    std::vector<uint8_t> in = input, output(256, 0x3C);
    GtmCase g;
    g.adaptive = 0;
    g.fixed = 1;
    g.gamma = c.gamma;
    g.gain = c.gain;
    auto params = MakeGtmParams(g, in.data(), output.data());
    EXPECT_EQ(ProcessGtm(params), c.result);
    for (const auto& probe : c.probes)
        EXPECT_EQ(int(output[probe.first]), probe.second) << "x = " << probe.first;
    if (c.fromX >= 0) {
        for (int x = c.fromX; x < 256; ++x) EXPECT_EQ(int(output[x]), c.runValue) << "x = " << x;
    }
    EXPECT_EQ(in, input);
    EXPECT_EQ(TakeLines(), c.lines);
}

const std::vector<std::pair<int, int>> kGamma22Gain1 = {
    {0, 0},    {1, 20},    {2, 28},    {4, 38},    {16, 72},   {32, 99},
    {64, 136}, {100, 166}, {128, 186}, {192, 224}, {254, 254}, {255, 255}};

// One case a line, with its table beside it.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tables, FixedTableTest,
    ::testing::Values(
        FixedCase{"Identity", 1.0f, 1.0f, Vorn::SWResultSuccess, Ramp(0, 255, 1), -1, 0,
                  {Line305(16, "1.000000", "1.000000")}},
        FixedCase{"Gamma22", 2.2f, 1.0f, Vorn::SWResultSuccess, kGamma22Gain1, -1, 0,
                  {Line305(16, "2.200000", "1.000000")}},
        FixedCase{"Gamma22Gain2",
                  2.2f,
                  2.0f,
                  Vorn::SWResultSuccess,
                  {{0, 0}, {1, 41}, {2, 56}, {3, 67}, {4, 77}, {5, 85}, {16, 144}, {55, 253}},
                  56,
                  255,
                  {Line305(16, "2.200000", "2.000000")}},
        FixedCase{"Gamma05",
                  0.5f,
                  1.0f,
                  Vorn::SWResultSuccess,
                  {{15, 0}, {16, 1}, {64, 16}, {128, 64}, {254, 253}, {255, 255}},
                  -1,
                  0,
                  {Line305(16, "0.500000", "1.000000")}},
        FixedCase{"Gain0", 2.2f, 0.0f, Vorn::SWResultSuccess, {}, 0, 0,
                  {Line305(16, "2.200000", "0.000000")}},
        FixedCase{"Gamma1Gain2", 1.0f, 2.0f, Vorn::SWResultSuccess, Ramp(0, 127, 2), 128, 255,
                  {Line305(16, "1.000000", "2.000000")}},
        // gamma <= 0: reported, mapped with exponent 1, SWResultFailed.
        FixedCase{"Gamma0Gain2", 0.0f, 2.0f, Vorn::SWResultFailed, Ramp(0, 127, 2), 128, 255,
                  {Line305(16, "0.000000", "2.000000"), Line309("0.000000", "2.000000")}},
        FixedCase{"GammaMinus1Gain2", -1.0f, 2.0f, Vorn::SWResultFailed, Ramp(0, 127, 2), 128, 255,
                  {Line305(16, "-1.000000", "2.000000"), Line309("-1.000000", "2.000000")}},
        FixedCase{"GammaMinusZeroGain2", -0.0f, 2.0f, Vorn::SWResultFailed, Ramp(0, 127, 2), 128,
                  255,
                  {Line305(16, "-0.000000", "2.000000"), Line309("-0.000000", "2.000000")}},
        FixedCase{"GammaMinusInfGain1", -kInf, 1.0f, Vorn::SWResultFailed, Ramp(0, 255, 1), -1, 0,
                  {Line305(16, "-inf", "1.000000"), Line309("-inf", "1.000000")}},
        FixedCase{"Gamma0Gain1", 0.0f, 1.0f, Vorn::SWResultFailed, Ramp(0, 255, 1), -1, 0,
                  {Line305(16, "0.000000", "1.000000"), Line309("0.000000", "1.000000")}},
        // A negative scaled value gives the low byte of its truncation.
        FixedCase{"GainMinus1",
                  2.2f,
                  -1.0f,
                  Vorn::SWResultSuccess,
                  {{0, 0}, {1, 236}, {255, 1}},
                  -1,
                  0,
                  {Line305(16, "2.200000", "-1.000000")}},
        FixedCase{"GainMinus3e6",
                  1.0f,
                  -3e6f,
                  Vorn::SWResultSuccess,
                  {{0, 0}, {1, 64}, {2, 128}, {128, 224}, {255, 192}},
                  -1,
                  0,
                  {Line305(16, "1.000000", "-3000000.000000")}},
        // Below the signed 32-bit range a value counts as its smallest value,
        // whose low byte is 0.
        FixedCase{"GainMinus1e7",
                  1.0f,
                  -1e7f,
                  Vorn::SWResultSuccess,
                  {{0, 0}, {1, 128}, {2, 0}, {128, 0}, {255, 0}},
                  -1,
                  0,
                  {Line305(16, "1.000000", "-10000000.000000")}},
        FixedCase{"GainMinus1e30", 1.0f, -1e30f, Vorn::SWResultSuccess, {}, 0, 0,
                  {Line305(16, "1.000000",
                           "-1000000015047466219876688855040.000000")}},
        // -inf x 0 is NaN, which minNum turns into 255; the rest is -inf.
        FixedCase{"GainMinusInf", 1.0f, -kInf, Vorn::SWResultSuccess, {{0, 255}}, 1, 0,
                  {Line305(16, "1.000000", "-inf")}},
        FixedCase{"GainPlusInf", 1.0f, kInf, Vorn::SWResultSuccess, {}, 0, 255,
                  {Line305(16, "1.000000", "inf")}},
        // A NaN passes the gamma check; every NaN entry becomes 255.
        FixedCase{"GammaNaN", kNaN, 1.0f, Vorn::SWResultSuccess, {}, 0, 255,
                  {Line305(16, "nan", "1.000000")}},
        FixedCase{"GainNaN", 2.2f, kNaN, Vorn::SWResultSuccess, {}, 0, 255,
                  {Line305(16, "2.200000", "nan")}},
        FixedCase{"GammaZeroGainNaN", 0.0f, kNaN, Vorn::SWResultFailed, {}, 0, 255,
                  {Line305(16, "0.000000", "nan"), Line309("0.000000", "nan")}}),
    [](const ::testing::TestParamInfo<FixedCase>& info) { return std::string(info.param.name); });
// clang-format on

// Nothing is written with a negative width or height, on either outcome of
// the gamma check; the result follows the check alone.
struct FixedNegativeCase {
    const char* name;
    int32_t width;
    int32_t height;
    float gamma;
    Vorn::SWResult result;
};

class FixedNegativeTest : public LoggedTest,
                          public ::testing::WithParamInterface<FixedNegativeCase> {};

TEST_P(FixedNegativeTest, TouchesNoPixel) {
    const FixedNegativeCase& c = GetParam();
    NoAccessPage input, output;
    GtmCase g;
    g.adaptive = 0;
    g.fixed = 1;
    g.width = c.width;
    g.height = c.height;
    g.gamma = c.gamma;
    g.gain = 1.0f;
    auto params = MakeGtmParams(g, input.Get(), output.Get());
    EXPECT_EQ(ProcessGtm(params), c.result);
    const auto lines = TakeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:305 "
              "SWProcessApplyFixedGTM() Applying Fixed GTM, width: " +
                  std::to_string(c.width) + ", height: " + std::to_string(c.height) +
                  ", stride: 16, gamma: " + (c.gamma > 0 ? "2.200000" : "0.000000") +
                  ", gain: 1.000000");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FixedNegativeTest,
    ::testing::Values(FixedNegativeCase{"WidthMinus4", -4, 16, 2.2f, Vorn::SWResultSuccess},
                      FixedNegativeCase{"HeightMinus1", 16, -1, 2.2f, Vorn::SWResultSuccess},
                      FixedNegativeCase{"WidthMinus4Gamma0", -4, 16, 0.0f, Vorn::SWResultFailed}),
    [](const ::testing::TestParamInfo<FixedNegativeCase>& info) {
        return std::string(info.param.name);
    });

// ---- Tone-table application: in place, overlapping planes ------------------------

struct InPlaceCase {
    const char* name;
    bool adaptive;
    int32_t inPlace;
    bool outputGiven;
};

class InPlaceTest : public LoggedTest, public ::testing::WithParamInterface<InPlaceCase> {};

// A uniform plane of 50 maps to 108 under the adaptive flavour (gain 2,
// gamma 1.1) and to 100 under the fixed one (gamma 1, gain 2: 2x). The output
// plane, when given, must stay as it was.
TEST_P(InPlaceTest, OverwritesTheInputOnly) {
    const InPlaceCase& c = GetParam();
    std::vector<uint8_t> input(256, 50), output(256, 0x3C);
    GtmCase g;
    g.inPlace = c.inPlace;
    g.adaptive = c.adaptive ? 1 : 0;
    g.fixed = c.adaptive ? 0 : 1;
    g.gamma = 1.0f;
    g.gain = 2.0f;
    auto params = MakeGtmParams(g, input.data(), c.outputGiven ? output.data() : nullptr);
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    EXPECT_EQ(input, std::vector<uint8_t>(256, c.adaptive ? 108 : 100));
    EXPECT_EQ(output, std::vector<uint8_t>(256, 0x3C));
}

INSTANTIATE_TEST_SUITE_P(Flags, InPlaceTest,
                         ::testing::Values(InPlaceCase{"Adaptive1NoOutput", true, 1, false},
                                           InPlaceCase{"Adaptive2NoOutput", true, 2, false},
                                           InPlaceCase{"AdaptiveMinus1WithOutput", true, -1, true},
                                           InPlaceCase{"Adaptive1WithOutput", true, 1, true},
                                           InPlaceCase{"Fixed1NoOutput", false, 1, false},
                                           InPlaceCase{"Fixed2WithOutput", false, 2, true}),
                         [](const ::testing::TestParamInfo<InPlaceCase>& info) {
                             return std::string(info.param.name);
                         });

// With overlapping rows or planes, pixels are processed in ascending order,
// each read just before its destination byte is written. The fixed table of
// gamma 1 and gain 2 doubles every value, so a value mapped twice shows.
struct OverlapCase {
    const char* name;
    int32_t inPlace;
    ptrdiff_t inputOffset;  // into the byte vector
    ptrdiff_t outputOffset;
    int32_t width;
    int32_t height;
    int32_t stride;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
};

class OverlapTest : public LoggedTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(OverlapTest, FollowsTheDefinedAccessOrder) {
    const OverlapCase& c = GetParam();
    std::vector<uint8_t> bytes = c.before;
    GtmCase g;
    g.inPlace = c.inPlace;
    g.adaptive = 0;
    g.fixed = 1;
    g.gamma = 1.0f;
    g.gain = 2.0f;
    g.width = c.width;
    g.height = c.height;
    g.stride = c.stride;
    auto params = MakeGtmParams(g, bytes.data() + c.inputOffset, bytes.data() + c.outputOffset);
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    EXPECT_EQ(bytes, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Planes, OverlapTest,
    ::testing::Values(
        // Rows 4 wide, 2 apart: offsets 2 and 3 belong to both rows and are
        // mapped twice in place.
        OverlapCase{"InPlaceOverlappingRows",
                    1,
                    0,
                    0,
                    4,
                    2,
                    2,
                    {1, 2, 3, 4, 5, 6, 9},
                    {2, 4, 12, 16, 10, 12, 9}},
        // Output one byte after the input: each write lands on the next
        // source pixel before it is read.
        OverlapCase{"OutputOneAheadOfInput",
                    0,
                    0,
                    1,
                    4,
                    1,
                    4,
                    {1, 1, 1, 1, 1, 1, 1, 1},
                    {1, 2, 4, 8, 16, 1, 1, 1}},
        OverlapCase{"OutputOneAheadLongRows",
                    0,
                    0,
                    1,
                    8,
                    2,
                    8,
                    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                    {1, 2, 4, 8, 16, 32, 64, 128, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        // Output one byte before the input: every source pixel is read
        // before anything is written over it.
        OverlapCase{
            "OutputOneBehindInput", 0, 1, 0, 4, 1, 4, {0, 1, 2, 3, 4, 7}, {2, 4, 6, 8, 4, 7}}),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

}  // namespace
