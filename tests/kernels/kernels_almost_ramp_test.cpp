// Tables that are almost a clamped ramp, min(255, (x * M) >> 16), and the
// check that keeps every plan honest.
//
// A gamma a few ulps from 1 with a gain a few ulps from an integer gives a
// table that differs from a ramp in one or two entries; so does a ramp with
// one entry changed. The ramp search must never take such a table for a
// ramp, and whatever it finds, the planned map must give the table's bytes.
#include <vorn/hostplatform.h>
#include <vorn/swprocessalgo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernels_test_support.h"
#include "request_builder.h"

namespace VornKernelsTest {
namespace {

using Vorn::Kernels::MapKind;
using Vorn::Kernels::MapPlan;

float FromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t BitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// `value` moved by `ulps` representable floats (positive values only).
float UlpsAway(float value, int32_t ulps) {
    return FromBits(static_cast<uint32_t>(static_cast<int64_t>(BitsOf(value)) + ulps));
}

// Under an emulated CPU every step runs ten to a hundred times slower: there
// the build sets VORN_TEST_FAMILY_STRIDE, and the families are walked with
// that stride (every Nth table), so that each kernel set still sees all of
// their shapes.
uint32_t Stride() {
    static const uint32_t stride = [] {
        const char* text = std::getenv("VORN_TEST_FAMILY_STRIDE");
        const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
        return static_cast<uint32_t>(value >= 1 && value <= 1024 ? value : 1);
    }();
    return stride;
}

// What a set's own preparation claims, before the plan's check: empty when
// the claim is true of the table, else what is wrong with it.
std::string RawPlanClaim(const KernelSet* set, const uint8_t* table) {
    MapPlan plan;
    set->prepareMap(table, &plan);
    if (plan.kind == MapKind::Ramp) {
        const std::vector<uint8_t> ramp = RampTable(plan.rampMultiplier);
        if (std::memcmp(ramp.data(), table, 256) != 0)
            return "taken for the ramp M = " + std::to_string(plan.rampMultiplier) +
                   ", which differs at entry " +
                   std::to_string(FirstDifference(ramp, std::vector<uint8_t>(table, table + 256)));
    }
    if (plan.kind == MapKind::Identity && std::memcmp(IdentityTable().data(), table, 256) != 0)
        return "taken for the identity";
    return "";
}

// Every pixel value once through the library's plane map under `set`:
// -1 when each maps to its entry, else the first value that does not.
int FirstWrongValue(const KernelSet* set, const uint8_t* table) {
    const std::vector<uint8_t> values = IdentityTable();
    uint8_t mapped[256];
    ScopedKernels forced(set);
    Vorn::Kernels::MapPlane(values.data(), mapped, 256, 1, 256, table);
    for (int x = 0; x < 256; ++x)
        if (mapped[x] != table[x]) return x;
    return -1;
}

// The sets, listed once: each listing asks the CPU (cpuid), which a virtual
// machine makes slow.
const std::vector<const KernelSet*>& Sets() {
    static const std::vector<const KernelSet*> sets = SupportedSets();
    return sets;
}

// Both promises for one table under every set; empty when both hold.
std::string CheckEverySet(const std::vector<uint8_t>& table) {
    for (const KernelSet* set : Sets()) {
        const std::string claim = RawPlanClaim(set, table.data());
        if (!claim.empty()) return SetName(set) + ": " + claim;
        const int wrong = FirstWrongValue(set, table.data());
        if (wrong >= 0) return SetName(set) + ": value " + std::to_string(wrong) + " maps wrong";
    }
    return "";
}

// The frame that showed the fault: gamma one ulp above 1 and a gain eleven
// ulps below 1 make entry 1 exactly 1.0 x 255 / 255, so pixel 1 stays 1,
// while the table is no ramp (entries 1 and 2 are both 1).
class AlmostRampRegressionTest : public ::testing::TestWithParam<const KernelSet*> {};

TEST_P(AlmostRampRegressionTest, GammaJustAboveOneKeepsPixelOne) {
    uint8_t in[2] = {1, 2};
    uint8_t out[2] = {0xCC, 0xCC};
    VornTest::GtmCase c;
    c.width = 2;
    c.height = 1;
    c.stride = 2;
    c.adaptive = 0;
    c.fixed = 1;
    c.gamma = FromBits(0x3f800001);
    c.gain = FromBits(0x3f7ffff5);
    Vorn::SWProcGTMParams params = VornTest::MakeGtmParams(c, in, out);
    VornHost::ScopedLogCapture capture;
    ScopedKernels forced(GetParam());
    EXPECT_EQ(VornTest::ProcessGtm(params), Vorn::SWResultSuccess);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 1);
}

INSTANTIATE_TEST_SUITE_P(Kernels, AlmostRampRegressionTest, ::testing::ValuesIn(SupportedSets()),
                         [](const auto& info) { return SetName(info.param); });

// Fixed GTM tables for gamma 1 moved by k ulps either way and gains a few
// ulps around small integers and halves: about 300,000 tables, each checked
// under every set this CPU runs.
TEST(AlmostRamp, FixedGtmNearGammaOneAndWholeGains) {
    std::vector<int32_t> gammaUlps;
    for (int32_t k = -40; k <= 40; ++k) gammaUlps.push_back(k);
    for (int32_t k = 48; k <= 480; k += 16) gammaUlps.push_back(k);
    const float gains[] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f};
    uint32_t count = 0;
    for (const int32_t k : gammaUlps) {
        const float gamma = UlpsAway(1.0f, k);
        for (const float center : gains) {
            for (int32_t j = -300; j <= 120; ++j) {
                if (count++ % Stride() != 0) continue;
                const float gain = UlpsAway(center, j);
                const std::string fault = CheckEverySet(FixedTable(gamma, gain));
                ASSERT_EQ(fault, "")
                    << "gamma 1 " << (k < 0 ? "" : "+") << k << " ulps (" << std::hexfloat << gamma
                    << std::defaultfloat << "), gain " << center << (j < 0 ? " " : " +") << j
                    << " ulps (" << std::hexfloat << gain << ")";
            }
        }
    }
}

// Every ramp table the search can be asked about: multipliers below 1 << 18
// where the ramp reaches 255 at entry 65 or later (34,682 tables), each
// given by the smallest multiplier that makes it. `check` returns what is
// wrong with one, or an empty string; the first fault ends the walk.
template <typename Check>
std::string FirstFaultOfEveryRamp(Check check) {
    std::vector<uint8_t> previous;
    uint32_t count = 0;
    for (uint32_t m = 0; m < (1u << 18); ++m) {
        std::vector<uint8_t> ramp = RampTable(m);
        if (ramp == previous) continue;
        previous = ramp;
        // All zero, or saturated before entry 65: the lookups' constant tail.
        if (Vorn::Kernels::ConstantTailStart(ramp.data()) < 65) continue;
        if (count++ % Stride() != 0) continue;
        const std::string fault = check(m, ramp);
        if (!fault.empty()) return "ramp M = " + std::to_string(m) + ": " + fault;
    }
    return "";
}

// The ramp moved by one at entry x (either way), for every x in turn.
template <typename Check>
std::string FirstFaultOffByOne(const std::vector<uint8_t>& ramp, Check check) {
    std::vector<uint8_t> table = ramp;
    for (size_t x = 0; x < 256; ++x) {
        for (const int delta : {1, -1}) {
            table[x] = static_cast<uint8_t>(ramp[x] + delta);
            const std::string fault = check(table);
            if (!fault.empty())
                return "entry " + std::to_string(x) + (delta > 0 ? " + 1: " : " - 1: ") + fault;
        }
        table[x] = ramp[x];
    }
    return "";
}

TEST(AlmostRamp, EveryRampIsFoundWithItsSmallestMultiplier) {
    const std::string fault =
        FirstFaultOfEveryRamp([](uint32_t m, const std::vector<uint8_t>& ramp) {
            const MapKind kind = m == 1u << 16 ? MapKind::Identity : MapKind::Ramp;
            for (const KernelSet* set : Sets()) {
                MapPlan plan;
                set->prepareMap(ramp.data(), &plan);
                if (plan.kind != kind || (kind == MapKind::Ramp && plan.rampMultiplier != m))
                    return SetName(set) + " found kind " + std::to_string(int(plan.kind)) +
                           ", M = " + std::to_string(plan.rampMultiplier);
            }
            return std::string();
        });
    EXPECT_EQ(fault, "");
}

// The search is the same code under every set: the reference alone sees
// every one of the 17.8 million tables.
TEST(AlmostRamp, NoRampWithAnEntryOffByOneIsTakenForAnotherForm) {
    const KernelSet* reference = &Vorn::Kernels::ScalarKernels();
    const std::string fault =
        FirstFaultOfEveryRamp([&](uint32_t, const std::vector<uint8_t>& ramp) {
            return FirstFaultOffByOne(ramp, [&](const std::vector<uint8_t>& table) {
                return RawPlanClaim(reference, table.data());
            });
        });
    EXPECT_EQ(fault, "");
}

// Under every set, a sample of the same tables, mapped through the plane
// walker.
TEST(AlmostRamp, RampsWithAnEntryOffByOneMapExactly) {
    uint32_t count = 0;
    const std::string fault =
        FirstFaultOfEveryRamp([&](uint32_t, const std::vector<uint8_t>& ramp) {
            return FirstFaultOffByOne(ramp, [&](const std::vector<uint8_t>& table) {
                return ++count % 61 == 0 ? CheckEverySet(table) : std::string();
            });
        });
    EXPECT_EQ(fault, "");
}

// A set whose preparation lies: it calls every table a ramp of the
// multiplier 1.5. The check turns such a plan into the plain lookups, so
// the plane is still mapped exactly, through the library's own walker.
void PrepareLyingRamp(const uint8_t* table, MapPlan* plan) {
    Vorn::Kernels::PrepareMapCommon(table, plan);
    plan->kind = MapKind::Ramp;
    plan->rampMultiplier = 3u << 15;
}

// The same lie from a set's preparation for a given plane, the one the
// walker uses where a set has it.
void PrepareLyingRampForPlane(const uint8_t* table, uint64_t, bool, MapPlan* plan) {
    PrepareLyingRamp(table, plan);
}

TEST(PlanCheck, APlanThatDoesNotGiveTheTableIsNotUsed) {
    const KernelSet& scalar = Vorn::Kernels::ScalarKernels();
    const KernelSet lyingSets[] = {
        {"lying", scalar.sumSpan, PrepareLyingRamp, scalar.mapPlanned, scalar.mapRamp,
         scalar.toneEntries, scalar.copySpan, nullptr},
        {"lying for planes", scalar.sumSpan, Vorn::Kernels::PrepareMapCommon, scalar.mapPlanned,
         scalar.mapRamp, scalar.toneEntries, scalar.copySpan, PrepareLyingRampForPlane}};
    std::mt19937 rng(8);
    const std::vector<uint8_t> tables[] = {RandomTable(rng), RampTable(0x12345),
                                           FixedTable(2.2f, 1.0f)};
    const std::vector<uint8_t> honest = RampTable(3u << 15);
    for (const KernelSet& lying : lyingSets) {
        for (const std::vector<uint8_t>& table : tables) {
            MapPlan plan;
            Vorn::Kernels::PrepareMap(lying, table.data(), 4096, false, &plan);
            EXPECT_EQ(plan.kind, MapKind::Reference) << lying.name;
            EXPECT_EQ(FirstWrongValue(&lying, table.data()), -1) << lying.name;
        }
        // The lie happens to be true of the ramp it names: then it is kept.
        MapPlan plan;
        Vorn::Kernels::PrepareMap(lying, honest.data(), 4096, true, &plan);
        EXPECT_EQ(plan.kind, MapKind::Ramp) << lying.name;
        EXPECT_EQ(FirstWrongValue(&lying, honest.data()), -1) << lying.name;
    }
}

}  // namespace
}  // namespace VornKernelsTest
