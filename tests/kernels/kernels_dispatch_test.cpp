// The kernel dispatch: which set runs, the test switch, and the operators
// giving the same bytes under every set.
#include <vorn/hostplatform.h>
#include <vorn/swprocessalgo.h>

#include <cstdio>
#include <cstring>

#include "kernels_test_support.h"
#include "request_builder.h"

namespace VornKernelsTest {
namespace {

using Vorn::Kernels::ActiveKernels;
using Vorn::Kernels::ForceKernelsForTesting;

TEST(KernelDispatch, ReportsTheFastestSupportedSetAsActive) {
    ForceKernelsForTesting(nullptr);
    const std::vector<const KernelSet*> sets = SupportedSets();
    ASSERT_FALSE(sets.empty());
    EXPECT_STREQ(sets.front()->name, "scalar");
    const KernelSet& active = ActiveKernels();
    EXPECT_EQ(&active, sets.back());
    std::string all;
    for (const KernelSet* set : sets) all += (all.empty() ? "" : ", ") + SetName(set);
    std::printf("active kernel set: %s (supported: %s)\n", active.name, all.c_str());
    RecordProperty("active_kernels", active.name);
#if defined(__aarch64__)
    EXPECT_STREQ(active.name, "neon");
#endif
}

#if defined(__x86_64__)
// The dispatch reads cpuid and xgetbv itself; the compiler's CPU model, which
// checks the same features and register state its own way, must agree with
// it. A CPU without AVX-512 thus lists no "avx512" set, and the tests of
// every set run only the sets it has.
TEST(KernelDispatch, ListsTheX86SetsTheCpuModelReports) {
    __builtin_cpu_init();
    std::vector<std::string> expected = {"scalar"};
    const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) expected.push_back("avx2");
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        expected.push_back("avx512");
    std::vector<std::string> names;
    for (const KernelSet* set : SupportedSets()) names.push_back(SetName(set));
    EXPECT_EQ(names, expected);
}
#endif

uint64_t SumStub(const uint8_t*, size_t) {
    return 42;
}

TEST(KernelDispatch, ForcedSetIsUsedUntilReleased) {
    const Vorn::Kernels::KernelSet stub = {"stub",  SumStub, Vorn::Kernels::PrepareMapCommon,
                                           nullptr, nullptr, nullptr,
                                           nullptr, nullptr};
    const uint8_t plane[4] = {1, 2, 3, 4};
    {
        ScopedKernels forced(&stub);
        EXPECT_STREQ(ActiveKernels().name, "stub");
        EXPECT_EQ(Vorn::Kernels::SumPlane(plane, 4, 1, 4), 42u);
    }
    EXPECT_EQ(&ActiveKernels(), SupportedSets().back());
    EXPECT_EQ(Vorn::Kernels::SumPlane(plane, 4, 1, 4), 10u);
}

// The adaptive and fixed GTM through the entry point, under each set: the
// same output bytes as under the reference, in place and not.
struct GtmCase {
    const char* name;
    int32_t adaptive;
    float gamma;
    float gain;
    uint8_t low;  // pixel values drawn from [low, high]
    uint8_t high;
    int32_t inPlace;
};

std::vector<uint8_t> RunGtm(const KernelSet* set, const GtmCase& c) {
    constexpr int32_t kWidth = 77, kHeight = 9, kStride = 80;
    std::mt19937 rng(5);
    std::vector<uint8_t> in(kStride * kHeight), out(kStride * kHeight, 0xCC);
    for (auto& v : in) v = static_cast<uint8_t>(c.low + rng() % (c.high - c.low + 1u));
    VornTest::GtmCase request;
    request.width = kWidth;
    request.height = kHeight;
    request.stride = kStride;
    request.inPlace = c.inPlace;
    request.adaptive = c.adaptive;
    request.fixed = 1;
    request.gamma = c.gamma;
    request.gain = c.gain;
    Vorn::SWProcGTMParams params = VornTest::MakeGtmParams(request, in.data(), out.data());
    VornHost::ScopedLogCapture capture;
    ScopedKernels forced(set);
    EXPECT_EQ(VornTest::ProcessGtm(params), Vorn::SWResultSuccess);
    std::vector<uint8_t> both(in.size() + out.size());
    std::memcpy(both.data(), in.data(), in.size());
    std::memcpy(both.data() + in.size(), out.data(), out.size());
    return both;
}

void PrintTo(const GtmCase& c, std::ostream* os) {
    *os << c.name;
}

class GtmUnderEveryKernelTest
    : public ::testing::TestWithParam<std::tuple<const KernelSet*, GtmCase>> {};

TEST_P(GtmUnderEveryKernelTest, SameBytesAsReference) {
    const GtmCase c = std::get<1>(GetParam());
    EXPECT_EQ(RunGtm(std::get<0>(GetParam()), c), RunGtm(&Vorn::Kernels::ScalarKernels(), c));
}

const GtmCase kGtmCases[] = {
    {"AdaptiveDim", 1, 0.f, 0.f, 0, 80, 0},      // gain near 2.5: a saturated tail
    {"AdaptiveDark", 1, 0.f, 0.f, 0, 20, 1},     // gain 10: only the first 26 entries vary
    {"AdaptiveBright", 1, 0.f, 0.f, 0, 255, 0},  // gain 1: the whole table
    {"FixedGamma22", 0, 2.2f, 1.f, 0, 255, 1},  {"FixedGain2", 0, 2.2f, 2.f, 0, 255, 0},
};

INSTANTIATE_TEST_SUITE_P(Kernels, GtmUnderEveryKernelTest,
                         ::testing::Combine(::testing::ValuesIn(SupportedSets()),
                                            ::testing::ValuesIn(kGtmCases)),
                         [](const auto& info) {
                             return SetName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace VornKernelsTest
