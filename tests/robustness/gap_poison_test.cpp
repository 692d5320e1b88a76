// The GTM operators on planes whose row gaps (the bytes between width and
// stride) are poisoned in an ASan build, over widths around every vector
// width a kernel may use, so that a kernel's tail handling that strays into
// a gap is reported at the faulting access. Without ASan the same cases still
// show that no gap byte is written.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "request_builder.h"
#include "request_oracle.h"
#include "support/asan_poison.h"
#include "vorn/hostplatform.h"

namespace VornTest {
namespace {

constexpr uint8_t kGapSentinel = 0x5A;

// Rows start on 8-byte boundaries, so ASan can poison every gap byte exactly
// (its shadow tracks 8-byte granules with an addressable prefix).
int32_t StrideFor(int32_t width, int32_t gap) {
    return (width + gap + 7) / 8 * 8;
}

// A plane of `height` rows of `stride` bytes, 64-byte aligned.
class Plane {
public:
    Plane(Geometry g, uint8_t seed) : g_(g), size_(static_cast<size_t>(g.height) * g.stride) {
        data_ = static_cast<uint8_t*>(aligned_alloc(64, (size_ + 63) / 64 * 64));
        for (int32_t r = 0; r < g.height; ++r)
            for (int32_t c = 0; c < g.stride; ++c)
                data_[r * g.stride + c] =
                    c < g.width ? static_cast<uint8_t>(r * 31 + c * 7 + seed) : kGapSentinel;
    }
    ~Plane() { free(data_); }
    Plane(const Plane&) = delete;
    Plane& operator=(const Plane&) = delete;

    uint8_t* Data() { return data_; }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data_, data_ + size_); }
    void Poison() { PoisonGaps(data_, g_.width, g_.height, g_.stride, true); }
    void Unpoison() { UnpoisonGaps(data_, g_.width, g_.height, g_.stride, true); }

    bool EveryGapBytePoisoned() const {
        for (int32_t r = 0; r < g_.height; ++r)
            for (int32_t c = g_.width; c < g_.stride; ++c)
                if (!IsPoisoned(data_ + r * g_.stride + c)) return false;
        return true;
    }

private:
    Geometry g_;
    size_t size_;
    uint8_t* data_;
};

const int32_t kWidths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 127, 128, 129};
const int32_t kGaps[] = {1, 8, 24};
const int32_t kHeights[] = {1, 3};

class GapPoisonTest : public ::testing::TestWithParam<std::tuple<Operator, int32_t>> {
protected:
    void SetUp() override { VornHost::SetLogSink(VornHost::LogSink::Silent); }
    void TearDown() override { VornHost::SetLogSink(VornHost::LogSink::Stderr); }
};

TEST_P(GapPoisonTest, NoGapByteIsTouched) {
    const Operator op = std::get<0>(GetParam());
    const int32_t inPlace = std::get<1>(GetParam());
    for (int32_t width : kWidths) {
        for (int32_t gap : kGaps) {
            for (int32_t height : kHeights) {
                const Geometry g{width, height, StrideFor(width, gap)};
                SCOPED_TRACE(::testing::Message() << g);
                Plane input(g, 3);
                Plane output(g, 0);
                Plane expectedIn(g, 3);
                Plane expectedOut(g, 0);

                RequestSet model;
                model.Build(op, g, expectedIn.Data(), expectedOut.Data(), inPlace);
                const int32_t expectedResult = VornOracle::Process(&model.request);

                input.Poison();
                output.Poison();
                if (kAsanActive) {
                    ASSERT_TRUE(input.EveryGapBytePoisoned());
                    ASSERT_TRUE(output.EveryGapBytePoisoned());
                }
                RequestSet actual;
                actual.Build(op, g, input.Data(), output.Data(), inPlace);
                const int32_t result = SWAlgoProcess(&actual.request);
                input.Unpoison();
                output.Unpoison();

                EXPECT_EQ(result, expectedResult);
                // The gaps hold their sentinel in the model too, so equal
                // bytes mean equal pixels and untouched gaps.
                EXPECT_EQ(input.Bytes(), expectedIn.Bytes());
                EXPECT_EQ(output.Bytes(), expectedOut.Bytes());
            }
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<GapPoisonTest::ParamType>& info) {
    return std::string(OperatorName(std::get<0>(info.param))) +
           (std::get<1>(info.param) != 0 ? "_InPlace" : "_ToOutput");
}

INSTANTIATE_TEST_SUITE_P(GtmOperators, GapPoisonTest,
                         ::testing::Combine(::testing::Values(Operator::Adaptive, Operator::Fixed),
                                            ::testing::Values(0, 1)),
                         CaseName);

// The poisoning itself must be in force, or the cases above prove nothing.
TEST(GapPoisonHarness, PoisonsExactlyTheGapsUnderAsan) {
    if (!kAsanActive) GTEST_SKIP() << "gap poisoning needs an AddressSanitizer build";
    const Geometry g{13, 2, StrideFor(13, 3)};
    Plane plane(g, 0);
    plane.Poison();
    EXPECT_TRUE(plane.EveryGapBytePoisoned());
    EXPECT_FALSE(IsPoisoned(plane.Data() + 12));
    EXPECT_FALSE(IsPoisoned(plane.Data() + g.stride));
    plane.Unpoison();
    EXPECT_FALSE(IsPoisoned(plane.Data() + 13));
}

}  // namespace
}  // namespace VornTest
