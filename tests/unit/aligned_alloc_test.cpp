// Aligned allocation. Every call the library makes to posix_memalign passes
// through the recorder of platform_wraps.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform_wraps.h"
#include "vornosutils.h"

namespace {

using VornTest::g_memalign;

// Each test starts from a fresh recorder, makes a request through MallocAligned, then compares the
// returned pointer with what the recorder saw reach the platform. The reset matters because the
// record is global: a count or a failWith left by one test would otherwise distort the next.
class AlignedAllocTest : public ::testing::Test {
protected:
    void SetUp() override { g_memalign = VornTest::MemalignRecord(); }
};

struct AlignCase {
    unsigned long requested;
    // For example, 2 is raised to 8 and 64 stays 64, while 3 is refused rather than rounded up.
    size_t used;  // 0: refused without a platform call
};

class MallocAlignedTest : public AlignedAllocTest,
                          public ::testing::WithParamInterface<AlignCase> {};

TEST_P(MallocAlignedTest, UsesThePowerOfTwoAlignmentOrRefuses) {
    const AlignCase& c = GetParam();
    void* block = Vorn::OsUtils::MallocAligned(100, c.requested);
    if (c.used == 0) {
        EXPECT_EQ(block, nullptr);
        // A null block alone could also come from a failed platform call; the zero count rules
        // that out.
        EXPECT_EQ(g_memalign.count, 0);
        return;
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(g_memalign.count, 1);
    EXPECT_EQ(g_memalign.alignment, c.used);
    EXPECT_EQ(g_memalign.size, 100u);
    EXPECT_EQ(block, g_memalign.block);
    // The divisor is used, not requested, which may be 0; the early return above keeps it nonzero.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.used, 0u);
    static_cast<volatile char*>(block)[99] = 1;  // the whole block is usable
    Vorn::OsUtils::FreeAligned(block);
}

INSTANTIATE_TEST_SUITE_P(Alignments, MallocAlignedTest,
                         ::testing::Values(AlignCase{0, 8}, AlignCase{1, 8}, AlignCase{2, 8},
                                           AlignCase{4, 8}, AlignCase{8, 8}, AlignCase{16, 16},
                                           AlignCase{64, 64}, AlignCase{4096, 4096},
                                           AlignCase{3, 0}, AlignCase{5, 0}, AlignCase{6, 0},
                                           AlignCase{12, 0}, AlignCase{24, 0}, AlignCase{4097, 0},
                                           AlignCase{~0ul, 0}),
                         [](const ::testing::TestParamInfo<AlignCase>& info) {
                             // Test names must be unique, so two rows may not share a requested
                             // value.
                             return "Align" + std::to_string(info.param.requested);
                         });

TEST_F(AlignedAllocTest, SizeZeroIsPassedOn) {
    void* block = Vorn::OsUtils::MallocAligned(0, 8);
    EXPECT_EQ(g_memalign.count, 1);
    EXPECT_EQ(g_memalign.size, 0u);
    EXPECT_EQ(g_memalign.alignment, 8u);
    // posix_memalign may give null or a unique pointer for size zero, so the result is compared
    // with the record, not with null.
    EXPECT_EQ(block, g_memalign.block);
    Vorn::OsUtils::FreeAligned(block);
}

TEST_F(AlignedAllocTest, PlatformRefusalGivesNull) {
    const int errors[] = {ENOMEM, EINVAL};
    for (int error : errors) {
        g_memalign.failWith = error;
        EXPECT_EQ(Vorn::OsUtils::MallocAligned(64, 64), nullptr) << error;
    }
}

// A power of two too large for any platform is still passed on unchanged;
// the refusal comes from the platform (simulated: some allocators fault on
// such a request instead of refusing it).
TEST_F(AlignedAllocTest, HugePowerOfTwoIsPassedOn) {
    g_memalign.failWith = EINVAL;
    // The shift needs a 64-bit unsigned long.
    EXPECT_EQ(Vorn::OsUtils::MallocAligned(16, 1ul << 63), nullptr);
    EXPECT_EQ(g_memalign.count, 1);
    EXPECT_EQ(g_memalign.alignment, size_t{1} << 63);
}

TEST_F(AlignedAllocTest, ExhaustionGivesNull) {
    // No failWith is set here, so the refusal is not simulated.
    EXPECT_EQ(Vorn::OsUtils::MallocAligned(SIZE_MAX / 2, 8), nullptr);
    EXPECT_EQ(g_memalign.count, 1);
}

TEST_F(AlignedAllocTest, FreeNullHasNoEffect) {
    // Passes if the call returns without crashing.
    Vorn::OsUtils::FreeAligned(nullptr);
}

}  // namespace
