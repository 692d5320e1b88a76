// The tone tables built with few powf calls equal those of one powf per
// entry, under every kernel set, over the families of gains and gammas the
// other tests walk and the edges of the power's bound.
#include <cmath>
#include <cstring>
#include <limits>

#include "kernels_test_support.h"
#include "vornswprocess_tonetable.h"
#include "vornswprocess_tonetable_log2.h"

namespace VornKernelsTest {
namespace {

using Vorn::ToneTable::BuildAdaptive;
using Vorn::ToneTable::BuildAdaptiveWithPowf;
using Vorn::ToneTable::BuildFixed;
using Vorn::ToneTable::BuildFixedWithPowf;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Empty when both builds agree, else the first entry that differs.
std::string CompareFixed(float gain, float exponent) {
    uint8_t fast[256], slow[256];
    BuildFixed(gain, exponent, fast);
    BuildFixedWithPowf(gain, exponent, slow);
    for (int x = 0; x < 256; ++x)
        if (fast[x] != slow[x])
            return "entry " + std::to_string(x) + " is " + std::to_string(fast[x]) +
                   ", powf gives " + std::to_string(slow[x]);
    return "";
}

std::string CompareAdaptive(float gain, float gamma) {
    uint8_t fast[256], slow[256];
    BuildAdaptive(gain, gamma, fast);
    BuildAdaptiveWithPowf(gain, gamma, slow);
    for (int x = 0; x < 256; ++x)
        if (fast[x] != slow[x])
            return "entry " + std::to_string(x) + " is " + std::to_string(fast[x]) +
                   ", powf gives " + std::to_string(slow[x]);
    return "";
}

class ToneTableTest : public ::testing::TestWithParam<const KernelSet*> {
protected:
    void SetUp() override { Vorn::Kernels::ForceKernelsForTesting(GetParam()); }
    void TearDown() override { Vorn::Kernels::ForceKernelsForTesting(nullptr); }
};

// Every gain and gamma the adaptive flavour derives, for means 0 to 255 in
// steps of 1/64, and the test's own powf table of each.
TEST_P(ToneTableTest, AdaptiveTablesOfEveryMean) {
    for (int step = 0; step <= 255 * 64; ++step) {
        const float mean = static_cast<float>(step) / 64.0f;
        const float luma = mean > 1.0f ? mean : 1.0f;
        float gain = 100.0f / luma;
        gain = gain < 1.0f ? 1.0f : (gain > 10.0f ? 10.0f : gain);
        const float gamma = gain > 3.0f ? 1.4f : gain > 2.0f ? 1.2f : gain > 1.5f ? 1.1f : 1.0f;
        ASSERT_EQ(CompareAdaptive(gain, gamma), "") << "mean " << mean;
        uint8_t fast[256];
        BuildAdaptive(gain, gamma, fast);
        ASSERT_EQ(std::vector<uint8_t>(fast, fast + 256), AdaptiveTable(mean)) << "mean " << mean;
    }
}

// Gamma 1 for gains 0.25 to 10 in steps of 1/512, and gammas a few hundred
// ulps around 1 (an exponent just off 1, where the bound must decide the
// entries that land on whole numbers) with gains around 0.5 to 5.
TEST_P(ToneTableTest, FixedTablesAroundGammaOne) {
    for (int step = 128; step <= 5120; ++step)
        ASSERT_EQ(CompareFixed(static_cast<float>(step) / 512.0f, 1.0f), "") << step;
    for (const float center : {0.5f, 1.0f, 1.25f, 2.0f, 5.0f}) {
        for (int gainUlps = -200; gainUlps <= 200; gainUlps += 40) {
            float gain = center;
            for (int i = 0; i < std::abs(gainUlps); ++i)
                gain = std::nextafter(gain, gainUlps < 0 ? 0.0f : kInf);
            float gamma = 1.0f;
            for (int ulps = 0; ulps <= 480; ++ulps) {
                for (const float g : {gamma, 2.0f - gamma}) {
                    ASSERT_EQ(CompareFixed(gain, 1.0f / g), "")
                        << "gain " << gain << " gamma " << g;
                }
                gamma = std::nextafter(gamma, kInf);
            }
        }
    }
}

// The curves callers use, exponents that make the power an exact float for
// some bases (2, 0.5, 3), and random gains and gammas over many magnitudes,
// negative gains included.
TEST_P(ToneTableTest, FixedTablesOfCurvesAndRandomFactors) {
    for (const float gamma : {2.2f, 1.8f, 2.4f, 0.5f, 1.0f / 3.0f, 2.0f, 0.45f, 1.1f, 1.2f, 1.4f})
        for (const float gain : {1.0f, 2.0f, 0.5f, 1.5f, -1.0f, 0.999f, 1.001f})
            ASSERT_EQ(CompareFixed(gain, 1.0f / gamma), "") << gamma << " " << gain;
    std::mt19937 rng(25);
    std::uniform_real_distribution<float> logGamma(-6.0f, 6.0f);
    std::uniform_real_distribution<float> logGain(-4.0f, 4.0f);
    for (int i = 0; i < 20000; ++i) {
        const float gamma = std::exp2(logGamma(rng));
        const float gain = std::exp2(logGain(rng)) * (rng() % 8 == 0 ? -1.0f : 1.0f);
        ASSERT_EQ(CompareFixed(gain, 1.0f / gamma), "") << gamma << " " << gain;
    }
}

// The edges of the bound and of the flavours' domains: subnormal and huge
// exponents (the power just below 1, or under the smallest subnormal),
// powers that overflow the 32-bit range after the gain, and the non-finite
// values that go to powf whole.
TEST_P(ToneTableTest, FixedTablesAtTheEdges) {
    const float exponents[] = {0x1p-149f,      0x1.4cb14ep-128f,
                               1e-30f,         1e-7f,
                               0x1.000002p+0f, 0x1.fffffep-1f,
                               30.0f,          150.0f,
                               1e6f,           0x1.fffffep127f,
                               kInf,           kNaN,
                               -1.0f,          0.0f};
    const float gains[] = {1.0f,  2.0f,   -1.0f, 0.0f, -0.0f, 0x1p-130f,
                           1e30f, -1e30f, 3e38f, kNaN, kInf,  -kInf};
    for (const float e : exponents)
        for (const float gain : gains)
            ASSERT_EQ(CompareFixed(gain, e), "") << "exponent " << e << " gain " << gain;
}

// The adaptive flavour's own bases (gain x) / 255 for gains other than 1,
// whose product rounds before the division: random gains and gammas over
// many magnitudes, and the edges of the way without a series per entry
// (the smallest normal gain and the one below it, gains up to 2^64 with
// exponents up to 1, exponents a few ulps around 2^12).
TEST_P(ToneTableTest, AdaptiveTablesOfRandomGainsAndTheEdges) {
    std::mt19937 rng(2025);
    std::uniform_real_distribution<float> logGamma(-3.0f, 6.0f);
    std::uniform_real_distribution<float> logGain(-8.0f, 8.0f);
    for (int i = 0; i < 20000; ++i) {
        const float gamma = std::exp2(logGamma(rng));
        const float gain = std::exp2(logGain(rng));
        ASSERT_EQ(CompareAdaptive(gain, gamma), "") << gamma << " " << gain;
    }
    const float smallest = 0x1p-126f;
    for (const float gain : {smallest, std::nextafter(smallest, 0.0f), 0x1p-100f, 0x1p40f, 0x1p64f,
                             std::nextafter(0x1p64f, 0.0f), 10.0f, 1.0f})
        for (const float gamma : {1.0f, 1.1f, 1.4f, 2.2f, 0.999f, 1e-3f})
            ASSERT_EQ(CompareAdaptive(gain, gamma), "") << gamma << " " << gain;
    float below = 4096.0f, above = 4096.0f;
    for (int ulps = 0; ulps < 4; ++ulps) {
        for (const float e : {below, above})
            for (const float gain : {1.0f, 0.5f, 2.0f})
                ASSERT_EQ(CompareFixed(gain, e), "") << "exponent " << e << " gain " << gain;
        below = std::nextafter(below, 0.0f);
        above = std::nextafter(above, kInf);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ToneTableTest, ::testing::ValuesIn(SupportedSets()),
                         [](const auto& info) { return SetName(info.param); });

// The logarithms the tables are built from are the doubles nearest to
// log2(x / 255): each within half an ulp of the long double value (and a
// margin for the long double's own error).
TEST(ToneTableConstants, Log2OfEachFractionIsTheNearestDouble) {
    EXPECT_EQ(Vorn::Kernels::kLog2OfFullScaleFraction[255], 0.0);
    for (int x = 1; x < 255; ++x) {
        const double value = Vorn::Kernels::kLog2OfFullScaleFraction[x];
        const long double exact = std::log2(static_cast<long double>(x) / 255.0L);
        const long double ulp = std::nextafter(std::fabs(value), 16.0) - std::fabs(value);
        EXPECT_LE(std::fabs(static_cast<long double>(value) - exact), ulp * 0.504L) << "x " << x;
    }
}

}  // namespace
}  // namespace VornKernelsTest
