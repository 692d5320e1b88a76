// The plan's classification of the finished table: identity, clamped linear
// ramp or lookup. It is exact by construction, so every table the flavours
// build is checked whole: the planned map of every pixel value equals the
// reference loop, under every kernel set.
#include <sys/mman.h>
#include <unistd.h>

#include <vorn/hostplatform.h>
#include <vorn/swprocessalgo.h>

#include <cstring>

#include "kernels_test_support.h"
#include "request_builder.h"

namespace VornKernelsTest {
namespace {

using Vorn::Kernels::MapKind;
using Vorn::Kernels::MapPlan;

MapKind KindOf(const KernelSet* set, const std::vector<uint8_t>& table) {
    MapPlan plan;
    set->prepareMap(table.data(), &plan);
    return plan.kind;
}

const char* Name(MapKind kind) {
    switch (kind) {
        case MapKind::Identity: return "identity";
        case MapKind::Ramp: return "ramp";
        case MapKind::Lookup: return "lookup";
        case MapKind::Reference: return "reference";
    }
    return "?";
}

// Every value in order, then random pixels and an odd rest, so that every
// entry is looked up and the vector steps, the single vectors and the last
// partial block all run.
class EveryValuePlane {
public:
    EveryValuePlane() : src_(256 + 256 + 37) {
        std::mt19937 rng(17);
        for (size_t i = 0; i < src_.size(); ++i)
            src_[i] = static_cast<uint8_t>(i < 256 ? i : rng());
    }

    // Empty when the planned map equals the reference, else what differs.
    std::string Compare(const KernelSet* set, const std::vector<uint8_t>& table) const {
        const int32_t n = static_cast<int32_t>(src_.size());
        std::vector<uint8_t> want(src_.size()), got(src_.size());
        Vorn::Kernels::ReferenceMapPlane(src_.data(), want.data(), n, 1, n, table.data());
        {
            ScopedKernels forced(set);
            Vorn::Kernels::MapPlane(src_.data(), got.data(), n, 1, n, table.data());
        }
        const long diff = FirstDifference(want, got);
        if (diff < 0) return "";
        const size_t at = static_cast<size_t>(diff);
        return "pixel " + std::to_string(int(src_[at])) + " maps to " +
               std::to_string(int(got[at])) + ", not " + std::to_string(int(want[at])) + " (" +
               Name(KindOf(set, table)) + ")";
    }

private:
    std::vector<uint8_t> src_;
};

class PlanTest : public ::testing::TestWithParam<const KernelSet*> {};

// Adaptive means across the whole range in steps of 1/64, fixed gamma 1 with
// gains from 0.25 to 10 in steps of 1/512, and random tables.
TEST_P(PlanTest, PlannedMapEqualsReferenceForEveryKindOfTable) {
    const KernelSet* set = GetParam();
    const EveryValuePlane plane;
    for (int step = 0; step <= 255 * 64; ++step) {
        const float mean = static_cast<float>(step) / 64.0f;
        const std::vector<uint8_t> table = AdaptiveTable(mean);
        ASSERT_EQ(plane.Compare(set, table), "") << "adaptive, mean " << mean;
        // From a mean of 100 up the gain is clamped to 1 and the gamma is 1.
        if (mean >= 100.0f) {
            ASSERT_EQ(KindOf(set, table), MapKind::Identity) << "mean " << mean;
        }
    }
    for (int step = 128; step <= 5120; ++step) {
        const float gain = static_cast<float>(step) / 512.0f;
        ASSERT_EQ(plane.Compare(set, FixedTable(1.0f, gain)), "")
            << "fixed, gamma 1, gain " << gain;
    }
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(plane.Compare(set, RandomTable(rng)), "") << "random table " << i;
}

// The frames a camera mostly sees, and the forms they must be found in.
TEST_P(PlanTest, FindsTheFormOfTypicalTables) {
    const KernelSet* set = GetParam();
    struct Case {
        const char* name;
        std::vector<uint8_t> table;
        MapKind kind;
    };
    const Case cases[] = {
        {"identity", IdentityTable(), MapKind::Identity},
        {"adaptive, bright (mean 127.5)", AdaptiveTable(127.5f), MapKind::Identity},
        {"adaptive, mid (mean 80)", AdaptiveTable(80.0f), MapKind::Ramp},
        {"fixed, gamma 1, gain 1.25", FixedTable(1.0f, 1.25f), MapKind::Ramp},
        {"ramp x 1.5", RampTable(3u << 15), MapKind::Ramp},
        {"ramp x 0.75", RampTable(3u << 14), MapKind::Ramp},
        {"adaptive, gamma 1.1 (mean 60)", AdaptiveTable(60.0f), MapKind::Lookup},
        {"adaptive, dim (mean 40)", AdaptiveTable(40.0f), MapKind::Lookup},
        {"fixed, gamma 2.2, gain 1", FixedTable(2.2f, 1.0f), MapKind::Lookup},
        // Saturating within the first quarter: the lookups need less there.
        {"ramp x 8", RampTable(8u << 16), MapKind::Lookup},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Name(KindOf(set, c.table)), std::string(Name(c.kind))) << c.name;
}

// One entry off an identity or a ramp: never taken for the identity, and the
// map stays exact whatever form the plan finds.
TEST_P(PlanTest, OneEntryOffIsNeverTakenForTheForm) {
    const KernelSet* set = GetParam();
    const EveryValuePlane plane;
    std::mt19937 rng(11);
    const std::vector<uint8_t> bases[] = {IdentityTable(), RampTable(3u << 15), RampTable(0x1234f),
                                          RampTable(3u << 14), AdaptiveTable(80.0f)};
    for (size_t b = 0; b < std::size(bases); ++b) {
        for (const int index : {0, 128, 255, static_cast<int>(rng() % 256)}) {
            for (const int delta : {1, -1, static_cast<int>(rng() % 254) + 1}) {
                std::vector<uint8_t> table = bases[b];
                table[static_cast<size_t>(index)] =
                    static_cast<uint8_t>(table[static_cast<size_t>(index)] + delta);
                SCOPED_TRACE("table " + std::to_string(b) + ", entry " + std::to_string(index) +
                             " off by " + std::to_string(delta));
                EXPECT_NE(KindOf(set, table), MapKind::Identity);
                if (index == 0) {
                    EXPECT_EQ(KindOf(set, table), MapKind::Lookup);
                }
                ASSERT_EQ(plane.Compare(set, table), "");
            }
        }
    }
}

// A bright frame's table is the identity: in place, not one byte is written,
// so a plane the process may only read maps without a fault.
TEST_P(PlanTest, IdentityInPlaceWritesNoByte) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    constexpr int32_t kWidth = 61, kHeight = 40, kStride = 64;
    const size_t length = (kStride * kHeight + page - 1) / page * page;
    void* mapped =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    uint8_t* plane = static_cast<uint8_t*>(mapped);
    for (size_t i = 0; i < length; ++i) plane[i] = static_cast<uint8_t>(i * 37);  // mean about 127
    ASSERT_EQ(mprotect(mapped, length, PROT_READ), 0);

    VornTest::GtmCase geometry;
    geometry.width = kWidth;
    geometry.height = kHeight;
    geometry.stride = kStride;
    geometry.inPlace = 1;
    Vorn::SWProcGTMParams params = VornTest::MakeGtmParams(geometry, plane, nullptr);
    Vorn::SWAlgoRequest request =
        VornTest::MakeRequest(&params, VORN_SW_PARAM_SIZE, Vorn::SWAlgoGTM);
    VornHost::ScopedLogCapture capture;
    ScopedKernels forced(GetParam());
    EXPECT_EQ(SWAlgoProcess(&request), Vorn::SWResultSuccess);
    // The frame is bright: the table was the identity.
    std::string log;
    for (const VornHost::LogEntry& entry : capture.Take()) log += entry.text + "\n";
    EXPECT_NE(log.find("gain_factor: 1.000000, gamma_factor: 1.000000"), std::string::npos) << log;
    munmap(mapped, length);
}

INSTANTIATE_TEST_SUITE_P(Kernels, PlanTest, ::testing::ValuesIn(SupportedSets()),
                         [](const auto& info) { return SetName(info.param); });

}  // namespace
}  // namespace VornKernelsTest
