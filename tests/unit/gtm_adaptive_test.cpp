// GTM selection (checks, option choice) and the adaptive flavour (statistics,
// its two lines, its table, the plane geometry it honours).
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace VornTest;

// Shared by a null record, a null input buffer and an input width, height or stride of zero.
const char kLine353[] =
    "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:353 SWProcessApplyGTM() Invalid inputs";
// Expected when the input passes its checks but the output buffer is null.
const char kLine361[] =
    "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:361 SWProcessApplyGTM() Invalid output "
    "image";
// Expected when both planes are usable but neither option has the value 1.
const char kLine377[] =
    "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:377 SWProcessApplyGTM() Invalid GTM option!";

// The numbers are passed as text, so a test states the six printed decimals exactly and does no
// rounding of its own.
std::string Line190(const std::string& luma, const std::string& gain, const std::string& gamma) {
    return "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:190 ComputeAdaptiveGTMparams() "
           "SWTonemap_stats mean luma: " +
           luma + ", gain_factor: " + gain + ", gamma_factor: " + gamma;
}

// Gamma comes before gain here, the reverse of Line190. Both are strings, so the compiler does not
// notice swapped arguments.
std::string Line259(int adaptive, int width, int height, int stride, const std::string& gamma,
                    const std::string& gain) {
    return "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:259 SWProcessApplyAdaptiveGTM() "
           "Applying GTM adaptive=" +
           std::to_string(adaptive) + " width: " + std::to_string(width) +
           ", height: " + std::to_string(height) + ", stride: " + std::to_string(stride) +
           ", gamma: " + gamma + ", gain: " + gain;
}

// ---- Selection: the first failing check decides, nothing is touched ----------

struct SelectCase {
    const char* name;
    // Spoils an otherwise acceptable request. A plain function pointer is enough because the
    // lambdas in the table capture nothing.
    void (*mutate)(Vorn::SWProcGTMParams&);
    const char* line;
};

class GtmSelectRejectTest : public LoggedTest, public ::testing::WithParamInterface<SelectCase> {};

// Both planes lie on pages that fault when touched.
TEST_P(GtmSelectRejectTest, ReportsFirstFailingCheckAndTouchesNoPixel) {
    NoAccessPage input, output;
    GtmCase c;
    auto params = MakeGtmParams(c, input.Get(), output.Get());
    // Applied after the record is built, so the change overrides the valid values, including the
    // buffers.
    GetParam().mutate(params);
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultInvalidArg);
    // One expected line also proves that checking stops at the first failure: a request with two
    // faults must not report the second.
    EXPECT_EQ(TakeLines(), std::vector<std::string>{GetParam().line});
}

// The order is input buffer and geometry, then output buffer, then option. The rows named with
// Before carry two changes and expect the line of the earlier check.
INSTANTIATE_TEST_SUITE_P(
    Checks, GtmSelectRejectTest,
    ::testing::Values(
        SelectCase{"NullInput", [](Vorn::SWProcGTMParams& p) { p.input.buffer = nullptr; },
                   kLine353},
        SelectCase{"WidthZero", [](Vorn::SWProcGTMParams& p) { p.input.width = 0; }, kLine353},
        SelectCase{"StrideZero", [](Vorn::SWProcGTMParams& p) { p.input.stride = 0; }, kLine353},
        SelectCase{"HeightZero", [](Vorn::SWProcGTMParams& p) { p.input.height = 0; }, kLine353},
        SelectCase{"WidthZeroBeforeOption",
                   [](Vorn::SWProcGTMParams& p) {
                       p.input.width = 0;
                       p.adaptive = 0;
                       p.fixed = 0;
                   },
                   kLine353},
        SelectCase{"HeightZeroBeforeOutput",
                   [](Vorn::SWProcGTMParams& p) {
                       // The output is missing as well, yet the input's height decides.
                       p.input.height = 0;
                       p.output.buffer = nullptr;
                   },
                   kLine353},
        SelectCase{"NullOutput", [](Vorn::SWProcGTMParams& p) { p.output.buffer = nullptr; },
                   kLine361},
        SelectCase{"NullOutputBeforeOption",
                   [](Vorn::SWProcGTMParams& p) {
                       p.output.buffer = nullptr;
                       p.adaptive = 0;
                   },
                   kLine361},
        SelectCase{"NoOption",
                   [](Vorn::SWProcGTMParams& p) {
                       p.adaptive = 0;
                       p.fixed = 0;
                   },
                   kLine377},
        SelectCase{"FixedTwo",
                   [](Vorn::SWProcGTMParams& p) {
                       // The option must equal 1; a test for nonzero would accept this request.
                       p.adaptive = 0;
                       p.fixed = 2;
                   },
                   kLine377},
        SelectCase{"AdaptiveTwo",
                   [](Vorn::SWProcGTMParams& p) {
                       p.adaptive = 2;
                       p.fixed = 0;
                   },
                   kLine377},
        SelectCase{"AdaptiveMinusOne",
                   [](Vorn::SWProcGTMParams& p) {
                       // Negative values are no option either, even with both fields set.
                       p.adaptive = -1;
                       p.fixed = -1;
                   },
                   kLine377}),
    [](const ::testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

using GtmSelectTest = LoggedTest;

TEST_F(GtmSelectTest, NullRecordIsRejected) {
    // Called directly, because the entry point rejects a null record with its own message and the
    // operator would not be reached.
    EXPECT_EQ(SWProcessApplyGTM(nullptr), Vorn::SWResultInvalidArg);
    EXPECT_EQ(TakeLines(), std::vector<std::string>{kLine353});
}

// An adaptive value of exactly 1 wins whatever fixed holds, as in {1, 7}. With any other value,
// such as 2 or -1 here, a fixed value of 1 selects the fixed flavour.
struct OptionCase {
    int32_t adaptive;
    int32_t fixed;
    const char* firstLinePrefix;  // which flavour ran
};

class GtmOptionTest : public LoggedTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(GtmOptionTest, SelectsTheFlavourByExactValues) {
    std::vector<uint8_t> input(256, 50), output(256, 0);
    GtmCase c;
    c.adaptive = GetParam().adaptive;
    c.fixed = GetParam().fixed;
    // Gamma and gain are valid for the fixed flavour; the adaptive one works out its own from the
    // mean of 50. Both therefore succeed, and only the first log line tells which one ran.
    c.gamma = 1.0f;
    c.gain = 1.0f;
    auto params = MakeGtmParams(c, input.data(), output.data());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    const auto lines = TakeLines();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // line holds factors that do not matter here.
    EXPECT_EQ(lines[0].rfind(GetParam().firstLinePrefix, 0), 0u) << lines[0];
}

constexpr char kAdaptiveFirst[] =
    "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:190 ComputeAdaptiveGTMparams()";
constexpr char kFixedFirst[] =
    "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:305 SWProcessApplyFixedGTM()";

INSTANTIATE_TEST_SUITE_P(
    Options, GtmOptionTest,
    ::testing::Values(OptionCase{1, 0, kAdaptiveFirst}, OptionCase{1, 1, kAdaptiveFirst},
                      OptionCase{1, 7, kAdaptiveFirst}, OptionCase{0, 1, kFixedFirst},
                      OptionCase{2, 1, kFixedFirst}, OptionCase{-1, 1, kFixedFirst}));

// ---- Adaptive statistics: uniform planes ---------------------------------------

struct UniformCase {
    // In a plane of one value the mean is that value, which lets each row choose the mean
    // directly.
    uint8_t value;
    const char* luma;
    const char* gain;
    const char* gamma;
};

class AdaptiveUniformTest : public LoggedTest, public ::testing::WithParamInterface<UniformCase> {};

TEST_P(AdaptiveUniformTest, ReportsFactorsOfTheMeanLuma) {
    const UniformCase& c = GetParam();
    std::vector<uint8_t> input(256, c.value), output(256, 0);
    GtmCase g;
    auto params = MakeGtmParams(g, input.data(), output.data());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    // Both lines must report the same factors: the first when they are computed, the second when
    // they are applied.
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{Line190(c.luma, c.gain, c.gamma),
                                                     Line259(1, 16, 16, 16, c.gamma, c.gain)}));
    EXPECT_EQ(input, std::vector<uint8_t>(256, c.value));
}

// The gain is 100 / mean held between 1 and 10: 11 gives 9.090909, 9 would give 11.1 and is held
// at 10, and 255 is held at 1. A black plane is reported with mean 1. The neighbouring values 33
// and 34, 49 and 50, and 66 and 67 enclose the steps of gamma from 1.4 to 1.2, 1.1 and 1.0.
INSTANTIATE_TEST_SUITE_P(Factors, AdaptiveUniformTest,
                         ::testing::Values(UniformCase{0, "1.000000", "10.000000", "1.400000"},
                                           UniformCase{1, "1.000000", "10.000000", "1.400000"},
                                           UniformCase{9, "9.000000", "10.000000", "1.400000"},
                                           UniformCase{10, "10.000000", "10.000000", "1.400000"},
                                           UniformCase{11, "11.000000", "9.090909", "1.400000"},
                                           UniformCase{33, "33.000000", "3.030303", "1.400000"},
                                           UniformCase{34, "34.000000", "2.941176", "1.200000"},
                                           UniformCase{49, "49.000000", "2.040816", "1.200000"},
                                           UniformCase{50, "50.000000", "2.000000", "1.100000"},
                                           UniformCase{66, "66.000000", "1.515152", "1.100000"},
                                           UniformCase{67, "67.000000", "1.492537", "1.000000"},
                                           UniformCase{100, "100.000000", "1.000000", "1.000000"},
                                           UniformCase{255, "255.000000", "1.000000", "1.000000"}),
                         [](const ::testing::TestParamInfo<UniformCase>& info) {
                             return "Value" + std::to_string(info.param.value);
                         });

// ---- Adaptive table and application --------------------------------------------

using AdaptiveTest = LoggedTest;

TEST_F(AdaptiveTest, UniformPlanesMapToTheirTableEntry) {
    // An entry is 255 * (x * gain / 255)^(1 / gamma), cut to an integer. For 10 the gain is 10 and
    // gamma 1.4: (100 / 255)^(1 / 1.4) is about 0.512, times 255 gives 130.7, so 130. For 50, gain
    // 2 and gamma 1.1 give 108.9, so 108.
    const struct { uint8_t in, out; } cases[] = {{0, 0}, {10, 130}, {50, 108}, {255, 255}};
    for (const auto& c : cases) {
        std::vector<uint8_t> input(256, c.in), output(256, 0x5A);
        GtmCase g;
        auto params = MakeGtmParams(g, input.data(), output.data());
        EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
        EXPECT_EQ(output, std::vector<uint8_t>(256, c.out)) << "value " << int(c.in);
    }
}

// Probes of one table: a plane holds each probed value once and filler
// pixels chosen so that the plane sum (and so both factors) is exact.
struct TableCase {
    const char* name;
    // Sets the mean and with it the whole table: 1024 / 256 is 4, and 12800 / 256 is 50.
    uint64_t planeSum;  // over 256 pixels
    std::vector<std::pair<uint8_t, uint8_t>> probes;
    const char* line190;
};

class AdaptiveTableTest : public LoggedTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(AdaptiveTableTest, TableHoldsTheQuotedEntries) {
    const TableCase& c = GetParam();
    std::vector<uint8_t> input(256, 0), output(256, 0);
    // What the fillers must add up to once the probes are taken off. In the first table the 17
    // probes sum to 742, which leaves 282.
    uint64_t rest = c.planeSum;
    for (size_t i = 0; i < c.probes.size(); ++i) {
        input[i] = c.probes[i].first;
        rest -= c.probes[i].first;
    }
    const size_t fillers = 256 - c.probes.size();
    for (size_t i = c.probes.size(); i < 256; ++i) {
        const size_t k = i - c.probes.size();
        // Spreads the rest evenly, with one more for the first rest % fillers pixels. In the first
        // table 282 over 239 fillers is 1 each with 43 left over, so 43 fillers hold 2 and 196
        // hold 1.
        input[i] = static_cast<uint8_t>(rest / fillers + (k < rest % fillers ? 1 : 0));
    }
    // The difference is the sum of the probes. Were it larger than planeSum, the unsigned rest
    // would have wrapped round and the fillers would be meaningless.
    ASSERT_LE(c.planeSum - rest, c.planeSum) << "probes exceed the plane sum";
    // Confirms the construction itself, so a wrong table entry below cannot be the result of a
    // wrong mean. The 64-bit start value makes the whole sum 64 bits wide.
    ASSERT_EQ(std::accumulate(input.begin(), input.end(), uint64_t{0}), c.planeSum);
    GtmCase g;
    auto params = MakeGtmParams(g, input.data(), output.data());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    // Only the probes are compared. The conversion to int makes a failure print numbers instead of
    // characters.
    for (size_t i = 0; i < c.probes.size(); ++i)
        EXPECT_EQ(int(output[i]), int(c.probes[i].second)) << "x = " << int(c.probes[i].first);
    const auto lines = TakeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.line190);
}

// The probes lie close on both sides of saturation. With gain 10, 25 becomes 250 and maps to 251,
// while 26 becomes 260, beyond 255, and gives 255. With gain 2 the same step lies between 127
// (254) and 128 (255).
INSTANTIATE_TEST_SUITE_P(
    Tables, AdaptiveTableTest,
    ::testing::Values(
        // Mean 4: gain 10, gamma 1.4.
        TableCase{"Gain10Gamma14",
                  1024,
                  {{0, 0},
                   {1, 25},
                   {2, 41},
                   {3, 55},
                   {4, 67},
                   {5, 79},
                   {6, 90},
                   {7, 101},
                   {8, 111},
                   {9, 121},
                   {10, 130},
                   {25, 251},
                   {26, 255},
                   {27, 255},
                   {100, 255},
                   {254, 255},
                   {255, 255}},
                  "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:190 "
                  "ComputeAdaptiveGTMparams() SWTonemap_stats mean luma: 4.000000, gain_factor: "
                  "10.000000, gamma_factor: 1.400000"},
        // Mean 50: gain 2, gamma 1.1.
        TableCase{"Gain2Gamma11",
                  12800,
                  {{0, 0}, {50, 108}, {127, 254}, {128, 255}, {200, 255}, {255, 255}},
                  "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:190 "
                  "ComputeAdaptiveGTMparams() SWTonemap_stats mean luma: 50.000000, gain_factor: "
                  "2.000000, gamma_factor: 1.100000"}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// A mean of 100 or more gives gain 1 and gamma 1: the identity table. The
// ramp alone has a lower mean, so it is the first row of a plane of 255.
TEST_F(AdaptiveTest, GainOneGammaOneIsTheIdentity) {
    // The ramp sums to 32640 and the other 15 rows to 979200, so the mean over 4096 pixels is
    // about 247 and the gain is held at 1.
    std::vector<uint8_t> input(256 * 16, 255), output(input.size(), 0);
    for (int i = 0; i < 256; ++i) input[i] = static_cast<uint8_t>(i);
    GtmCase g;
    g.width = 256;
    g.stride = 256;
    auto params = MakeGtmParams(g, input.data(), output.data());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    EXPECT_EQ(output, input);
}

TEST_F(AdaptiveTest, TwoByTwoPlane) {
    // The sum of 3 over 4 pixels is 0.75, but the reported mean is 1, so the factors are those of
    // a very dark plane and 3 maps to 55.
    std::vector<uint8_t> input = {0, 0, 0, 3}, output(4, 0x77);
    GtmCase g;
    g.width = 2;
    g.height = 2;
    g.stride = 2;
    auto params = MakeGtmParams(g, input.data(), output.data());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    EXPECT_EQ(output, (std::vector<uint8_t>{0, 0, 0, 55}));
    EXPECT_EQ(TakeLines(),
              (std::vector<std::string>{Line190("1.000000", "10.000000", "1.400000"),
                                        Line259(1, 2, 2, 2, "1.400000", "10.000000")}));
}

// 12e6 pixels of 255 sum to 3,060,000,000, past the signed 32-bit range.
TEST_F(AdaptiveTest, LargePlaneSumIsExact) {
    const int32_t width = 4000, height = 3000;
    // Converting the width first makes the product a size_t multiplication.
    std::vector<uint8_t> input(size_t(width) * height, 255), output(input.size(), 0);
    GtmCase g;
    g.width = width;
    g.height = height;
    g.stride = width;
    auto params = MakeGtmParams(g, input.data(), output.data());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    // A sum that had wrapped to a negative 32-bit value could not give this mean of 255.
    EXPECT_EQ(TakeLines(),
              (std::vector<std::string>{Line190("255.000000", "1.000000", "1.000000"),
                                        Line259(1, width, height, width, "1.000000", "1.000000")}));
    EXPECT_TRUE(output == input);
}

// ---- Geometry: gap bytes, negative width/height/stride ---------------------------

// Pixels of 10 map to 130 (mean 10: gain 10, gamma 1.4). Gap bytes hold 255:
// had they been summed, the mean and so every output pixel would differ.
TEST_F(AdaptiveTest, GapBytesAreNeitherReadNorWritten) {
    // Two rows of stride 8 fill the 16 bytes of the plane, and 16 guard bytes follow. Each row has
    // 3 pixels and 5 gap bytes.
    GuardedBuffer input(0, 16, 16, 255), output(0, 16, 16);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) input.Plane()[r * 8 + c] = 10;
    const std::vector<uint8_t> inputBefore = input.PlaneBytes();
    GtmCase g;
    g.width = 3;
    g.height = 2;
    g.stride = 8;
    auto params = MakeGtmParams(g, input.Plane(), output.Plane());
    // These values contradict the input's geometry on purpose. With the output stride of 1, row 1
    // would start at byte 1 instead of byte 8.
    params.output.width = 100;  // never read
    params.output.height = 1;
    params.output.stride = 1;
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    // Covers the whole allocation, guard bytes included, so a write into a gap or past the plane
    // shows up as a lost sentinel.
    std::vector<uint8_t> expected(32, GuardedBuffer::kSentinel);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) expected[r * 8 + c] = 130;
    EXPECT_EQ(std::vector<uint8_t>(output.All(), output.All() + output.AllSize()), expected);
    EXPECT_EQ(input.PlaneBytes(), inputBefore);
}

// A negative stride puts row 1 below row 0; bytes outside both rows hold 255
// and must be neither summed nor written.
TEST_F(AdaptiveTest, NegativeStrideAddressesRowsDownwards) {
    // The 8 bytes in front of the plane are there for row 1; the buffer pointer handed to the
    // operator still points at row 0.
    GuardedBuffer input(8, 8, 8, 255), output(8, 8, 8);
    uint8_t* row0 = input.Plane();
    uint8_t* row1 = input.Plane() - 8;
    for (int c = 0; c < 4; ++c) row0[c] = row1[c] = 10;
    GtmCase g;
    g.width = 4;
    g.height = 2;
    // Row r starts at the buffer pointer minus 8 * r. Both the input and the output are addressed
    // with this stride.
    g.stride = -8;
    auto params = MakeGtmParams(g, input.Plane(), output.Plane());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    std::vector<uint8_t> expected(24, GuardedBuffer::kSentinel);
    // Counted from the start of the allocation, row 0 lies at bytes 8 to 11 and row 1 at bytes 0
    // to 3. The remaining 16 bytes must keep the sentinel.
    for (int c = 0; c < 4; ++c) expected[8 + c] = expected[0 + c] = 130;
    EXPECT_EQ(std::vector<uint8_t>(output.All(), output.All() + output.AllSize()), expected);
}

// Only zero is rejected by the geometry checks; negative sizes pass them and describe a plane
// without pixels.
struct NegativeCase {
    int32_t width;
    int32_t height;
};

class AdaptiveNegativeTest : public LoggedTest,
                             public ::testing::WithParamInterface<NegativeCase> {};

// Planes on faulting pages: no pixel may be read or written.
TEST_P(AdaptiveNegativeTest, AcceptedWithoutTouchingAPixel) {
    NoAccessPage input, output;
    GtmCase g;
    g.width = GetParam().width;
    g.height = GetParam().height;
    auto params = MakeGtmParams(g, input.Get(), output.Get());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    // With no pixels the reported mean is 1, as for a black plane, and gain and gamma follow from
    // it. The second line prints the negative sizes unchanged.
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{Line190("1.000000", "10.000000", "1.400000"),
                                                     Line259(1, GetParam().width, GetParam().height,
                                                             16, "1.400000", "10.000000")}));
}

// The pair -1, -1 matters because its product is 1: a pixel count made by multiplying would look
// like one real pixel, and touching it would fault.
INSTANTIATE_TEST_SUITE_P(Sizes, AdaptiveNegativeTest,
                         ::testing::Values(NegativeCase{-4, 16}, NegativeCase{16, -3},
                                           NegativeCase{-1, -1}));

}  // namespace
