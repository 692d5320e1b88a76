// Table application: every kernel set against the pixel-by-pixel reference.
//
// Each case maps one arena with the reference and a twin arena with the
// forced kernel set through MapPlane, and compares the arenas whole, so a
// wrong pixel, a touched gap byte or a write past a plane all show. The
// reference itself must leave every byte outside the destination plane alone.
#include <cstring>

#include "kernels_test_support.h"

namespace VornKernelsTest {
namespace {

using Vorn::Kernels::MapPlane;
using Vorn::Kernels::ReferenceMapPlane;
using Destination = Geometry::Destination;

void ExpectSameAsReference(const KernelSet* set, const Geometry& g,
                           const std::vector<uint8_t>& table, uint32_t seed) {
    SCOPED_TRACE(Describe(g));
    PlaneArena expected(g, seed);
    PlaneArena actual(g, seed);
    const std::vector<uint8_t> before = expected.Bytes();
    ReferenceMapPlane(expected.Src(), expected.Dst(), g.width, g.height, g.stride, table.data());
    {
        ScopedKernels forced(set);
        MapPlane(actual.Src(), actual.Dst(), g.width, g.height, g.stride, table.data());
    }
    const std::vector<uint8_t> want = expected.Bytes();
    const std::vector<uint8_t> got = actual.Bytes();
    const long diff = FirstDifference(want, got);
    ASSERT_EQ(diff, -1) << "first difference at arena byte " << diff << ": want "
                        << int(want[static_cast<size_t>(diff)]) << " got "
                        << int(got[static_cast<size_t>(diff)]);
    const std::vector<bool> mask = expected.DestinationMask();
    for (size_t i = 0; i < want.size(); ++i) {
        if (mask[i]) continue;
        ASSERT_EQ(want[i], before[i]) << "byte outside the destination written at " << i;
    }
}

// Strides equal to, above and below the width (rows overlapping), and negative.
std::vector<int32_t> StridesFor(int32_t width) {
    std::vector<int32_t> strides = {width, width + 5, -width, -(width + 3)};
    if (width > 1) strides.push_back(width - 1);
    if (width > 16) strides.push_back(width / 2);
    return strides;
}

// Destinations that start a little before or after the source, across the
// vector widths (16 and 32 bytes) and the 64-byte blocks.
const int64_t kShifts[] = {-65, -64, -33, -32, -31, -17, -16, -1, 1,
                           2,   15,  16,  17,  31,  32,  33,  64, 65};

class MapPlaneTest : public ::testing::TestWithParam<std::tuple<const KernelSet*, int32_t>> {};

TEST_P(MapPlaneTest, MatchesReferenceOverStridesAlignmentsAndOverlaps) {
    const KernelSet* set = std::get<0>(GetParam());
    const int32_t width = std::get<1>(GetParam());
    std::mt19937 rng(static_cast<uint32_t>(width) * 7919u + 1u);
    int tableKind = 0;
    auto nextTable = [&]() {
        // Full random tables, tables with a constant tail, the identity
        // (copied, or in place not written) and ramps (mapped with arithmetic)
        // with multipliers from 0.25 to 3.9, in turn.
        const int kind = tableKind++ % 5;
        if (kind == 0) return RandomTable(rng);
        if (kind == 3) return IdentityTable();
        if (kind == 4) return RampTable((1u << 14) + static_cast<uint32_t>(rng() % (241u << 10)));
        const int tailStart = static_cast<int>(rng() % 256);
        return TableWithTail(rng, tailStart, static_cast<uint8_t>(rng()));
    };
    for (const int32_t height : {1, 3}) {
        for (const int32_t stride : StridesFor(width)) {
            for (size_t misalignment = 0; misalignment < 32; ++misalignment) {
                for (const Destination d : {Destination::Separate, Destination::InPlace}) {
                    const Geometry g{width, height, stride, misalignment, d, 0};
                    ExpectSameAsReference(set, g, nextTable(), static_cast<uint32_t>(rng()));
                    if (HasFatalFailure()) return;
                }
            }
            for (const int64_t shift : kShifts) {
                for (const size_t misalignment : {size_t{0}, size_t{7}}) {
                    const Geometry g{width, height, stride, misalignment, Destination::Shifted,
                                     shift};
                    ExpectSameAsReference(set, g, nextTable(), static_cast<uint32_t>(rng()));
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// Around the vector widths: 16 and 32 bytes, and the AVX-512 kernels' 64-byte
// vectors in 128-byte steps, with their masked last vector.
const int32_t kWidths[] = {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 95, 127, 129, 193, 256, 4095};

INSTANTIATE_TEST_SUITE_P(Kernels, MapPlaneTest,
                         ::testing::Combine(::testing::ValuesIn(SupportedSets()),
                                            ::testing::ValuesIn(kWidths)),
                         [](const auto& info) {
                             return SetName(std::get<0>(info.param)) + "_width" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Tables constant from some index up: the kernels skip lookups there, so
// the boundary must sit exactly at the tail's start, for tails that begin
// on and off the 16- and 64-entry sub-table boundaries.
struct TailCase {
    int tailStart;
    uint8_t tailValue;
};

void PrintTo(const TailCase& c, std::ostream* os) {
    *os << "tail from " << c.tailStart << " value " << int(c.tailValue);
}

class MapTailTest : public ::testing::TestWithParam<std::tuple<const KernelSet*, TailCase>> {};

TEST_P(MapTailTest, EveryPixelValueMapsThroughTableWithConstantTail) {
    const KernelSet* set = std::get<0>(GetParam());
    const TailCase tc = std::get<1>(GetParam());
    std::mt19937 rng(static_cast<uint32_t>(tc.tailStart) * 31u + tc.tailValue);
    const std::vector<uint8_t> table = TableWithTail(rng, tc.tailStart, tc.tailValue);
    ASSERT_EQ(Vorn::Kernels::ConstantTailStart(table.data()),
              tc.tailStart == 256 ? 255 : tc.tailStart);
    for (const Destination d : {Destination::Separate, Destination::InPlace}) {
        // 1021 columns and 1024-byte rows: every value at every lane position.
        const Geometry g{1021, 3, 1024, 3, d, 0};
        ExpectSameAsReference(set, g, table, rng());
        if (HasFatalFailure()) return;
    }
}

const TailCase kTails[] = {
    {0, 0},     {0, 255},   {0, 77},  {1, 0},     {15, 255},  {16, 0},  {17, 9},
    {26, 255},  {63, 255},  {64, 1},  {65, 255},  {127, 255}, {128, 0}, {129, 255},
    {143, 200}, {144, 255}, {200, 3}, {239, 255}, {240, 255}, {241, 0}, {254, 255},
    {255, 255}, {255, 0},   {256, 0},  // 256: no tail beyond the last entry
};

INSTANTIATE_TEST_SUITE_P(Kernels, MapTailTest,
                         ::testing::Combine(::testing::ValuesIn(SupportedSets()),
                                            ::testing::ValuesIn(kTails)),
                         [](const auto& info) {
                             const TailCase tc = std::get<1>(info.param);
                             return SetName(std::get<0>(info.param)) + "_from" +
                                    std::to_string(tc.tailStart) + "_value" +
                                    std::to_string(tc.tailValue);
                         });

// Planes of more than 10 MiB, where the x86-64 kernels stream their stores
// into a separate destination: contiguous, strided, in place, and just
// before the source, with overlapping rows too (each row then reads what the
// row before it streamed out).
class MapLargePlaneTest : public ::testing::TestWithParam<const KernelSet*> {};

TEST_P(MapLargePlaneTest, StreamedPlanesMatchReference) {
    const KernelSet* set = GetParam();
    std::mt19937 rng(23);
    struct Case {
        Geometry g;
        std::vector<uint8_t> table;
    };
    const Case cases[] = {
        {{4000, 2700, 4000, 0, Destination::Separate, 0}, RampTable(0x15555)},
        {{4000, 2700, 4000, 5, Destination::InPlace, 0}, TableWithTail(rng, 26, 255)},
        {{4000, 2700, 4000, 3, Destination::Shifted, -1}, RampTable(0x1c000)},
        {{4001, 2700, 4032, 7, Destination::Separate, 0}, TableWithTail(rng, 0, 7)},
        {{4000, 2700, 3900, 1, Destination::InPlace, 0}, RampTable(0x12345)},
        {{4000, 2700, 3900, 9, Destination::Separate, 0}, TableWithTail(rng, 60, 3)},
        {{4000, 2700, 3900, 2, Destination::Shifted, -1}, RampTable(0x17777)},
        {{4000, 2700, 3900, 4, Destination::Shifted, -1}, TableWithTail(rng, 40, 255)},
        {{4000, 2700, 4000, 0, Destination::Separate, 0}, IdentityTable()},
        // The identity's streaming copy: a head before the first aligned
        // store, rows copied one by one, and a destination just before the
        // source, which reads each step before it is overwritten.
        {{4000, 2700, 4000, 13, Destination::Separate, 0}, IdentityTable()},
        {{4001, 2700, 4032, 7, Destination::Separate, 0}, IdentityTable()},
        {{4000, 2700, 4000, 3, Destination::Shifted, -1}, IdentityTable()},
        {{4000, 2700, 4000, 3, Destination::Shifted, -200}, IdentityTable()},
        {{4000, 2700, 4000, 0, Destination::Separate, 0}, RandomTable(rng)},
    };
    for (const Case& c : cases) {
        ExpectSameAsReference(set, c.g, c.table, static_cast<uint32_t>(rng()));
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, MapLargePlaneTest, ::testing::ValuesIn(SupportedSets()),
                         [](const auto& info) { return SetName(info.param); });

// The span kernels on their own, through a plan as the walkers use them:
// every count of a few vectors and the remainders, out of place and in place.
void MapSpanPlanned(const KernelSet* set, const uint8_t* src, uint8_t* dst, size_t count,
                    const std::vector<uint8_t>& table) {
    Vorn::Kernels::MapPlan plan;
    set->prepareMap(table.data(), &plan);
    ASSERT_NE(plan.kind, Vorn::Kernels::MapKind::Identity);
    (plan.kind == Vorn::Kernels::MapKind::Ramp ? set->mapRamp : set->mapPlanned)(src, dst, count,
                                                                                 plan);
}

class MapSpanTest : public ::testing::TestWithParam<const KernelSet*> {};

TEST_P(MapSpanTest, EveryShortCountMatchesReference) {
    const KernelSet* set = GetParam();
    std::mt19937 rng(99);
    for (size_t count = 0; count <= 200; ++count) {
        SCOPED_TRACE("count " + std::to_string(count));
        const int kind = static_cast<int>(count % 3);
        const std::vector<uint8_t> table =
            kind == 0   ? RandomTable(rng)
            : kind == 1 ? TableWithTail(rng, int(rng() % 256), 255)
                        : RampTable(0x4000 + static_cast<uint32_t>(rng() % 0x30000));
        std::vector<uint8_t> src(count + 2);
        for (auto& v : src) v = static_cast<uint8_t>(rng());
        std::vector<uint8_t> want(src.size(), 0xEE), got(src.size(), 0xEE);
        Vorn::Kernels::MapSpanScalar(src.data() + 1, want.data() + 1, count, table.data());
        MapSpanPlanned(set, src.data() + 1, got.data() + 1, count, table);
        ASSERT_EQ(want, got);
        std::vector<uint8_t> inPlace = src;
        MapSpanPlanned(set, inPlace.data() + 1, inPlace.data() + 1, count, table);
        std::copy(src.begin(), src.begin() + 1, want.begin());
        want.back() = src.back();
        ASSERT_EQ(want, inPlace);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, MapSpanTest, ::testing::ValuesIn(SupportedSets()),
                         [](const auto& info) { return SetName(info.param); });

}  // namespace
}  // namespace VornKernelsTest
