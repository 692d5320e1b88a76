// Plane sum: every kernel set against the reference.
#include <cstring>

#include "kernels_test_support.h"

namespace VornKernelsTest {
namespace {

using Vorn::Kernels::ReferenceSumPlane;
using Vorn::Kernels::SumPlane;

// Checks the plane sums of each supported kernel set in two ways: random planes against the
// reference sum, and all-255 bytes against the exact product. Tests that call SumPlane hold a
// ScopedKernels for the whole body, so the call runs on the set under test, while the span test
// calls the set's own sumSpan. SCOPED_TRACE adds the geometry, or the count and offset, to a
// failure.
class SumPlaneTest : public ::testing::TestWithParam<std::tuple<const KernelSet*, int32_t>> {};

TEST_P(SumPlaneTest, MatchesReferenceOverStridesAndAlignments) {
    const KernelSet* set = std::get<0>(GetParam());
    const int32_t width = std::get<1>(GetParam());
    // Contiguous rows, rows with a gap, rows that overlap by one byte, and two layouts with
    // negative strides. At width 1 the third entry becomes 1, as width - 1 would be a zero stride.
    const int32_t strides[] = {width, width + 9, width > 1 ? width - 1 : 1, -width, -(width + 2)};
    std::mt19937 rng(static_cast<uint32_t>(width));
    ScopedKernels forced(set);
    for (const int32_t height : {1, 4}) {
        for (const int32_t stride : strides) {
            // 32 consecutive offsets start the plane at each position within a 32-byte block.
            for (size_t misalignment = 0; misalignment < 32; ++misalignment) {
                const Geometry g{
                    width, height, stride, misalignment, Geometry::Destination::InPlace, 0};
                SCOPED_TRACE(Describe(g));
                PlaneArena arena(g, static_cast<uint32_t>(rng()));
                ASSERT_EQ(SumPlane(arena.Src(), width, height, stride),
                          ReferenceSumPlane(arena.Src(), width, height, stride));
            }
        }
    }
}

const int32_t kWidths[] = {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 4095};

INSTANTIATE_TEST_SUITE_P(Kernels, SumPlaneTest,
                         ::testing::Combine(::testing::ValuesIn(SupportedSets()),
                                            ::testing::ValuesIn(kWidths)),
                         [](const auto& info) {
                             return SetName(std::get<0>(info.param)) + "_width" +
                                    std::to_string(std::get<1>(info.param));
                         });

// All-255 spans around the points where narrow lane accumulators must be
// widened: an accumulator that overflows loses whole multiples of its range.
class SumSaturatedTest : public ::testing::TestWithParam<const KernelSet*> {};

TEST_P(SumSaturatedTest, AllMaximalSpansSumExactly) {
    const KernelSet* set = GetParam();
    const size_t counts[] = {1,    31,   32,    33,    127,   128,           129,
                             255,  256,  257,   2047,  2048,  2049,          8191,
                             8192, 8193, 65535, 65536, 65537, (1u << 20) + 7};
    // The 64 spare bytes cover the largest count at offset 5: 1048583 + 5 = 1048588 of 1048640
    // bytes.
    std::vector<uint8_t> bytes((1u << 20) + 64, 255);
    for (const size_t count : counts) {
        for (const size_t offset : {size_t{0}, size_t{5}}) {
            SCOPED_TRACE("count " + std::to_string(count) + " offset " + std::to_string(offset));
            ASSERT_EQ(set->sumSpan(bytes.data() + offset, count), 255u * count);
        }
    }
}

TEST_P(SumSaturatedTest, TwelveMegapixelWhitePlaneExceedsThirtyTwoBits) {
    ScopedKernels forced(GetParam());
    constexpr int32_t kWidth = 4000, kHeight = 3000;
    std::vector<uint8_t> plane(static_cast<size_t>(kWidth) * kHeight, 255);
    // 12,000,000 pixels of 255 make 3,060,000,000, above the int32_t maximum of 2,147,483,647, so
    // a total kept in a signed 32-bit integer would fail.
    EXPECT_EQ(SumPlane(plane.data(), kWidth, kHeight, kWidth), 3060000000ull);
}

INSTANTIATE_TEST_SUITE_P(Kernels, SumSaturatedTest, ::testing::ValuesIn(SupportedSets()),
                         [](const auto& info) { return SetName(info.param); });

}  // namespace
}  // namespace VornKernelsTest
