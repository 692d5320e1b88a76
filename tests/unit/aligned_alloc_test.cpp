// Aligned allocation. This program is linked with --wrap=posix_memalign, so
// every call the library makes to it passes through the recorder below.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vornosutils.h"

extern "C" int __real_posix_memalign(void** block, size_t alignment, size_t size);

namespace {

struct MemalignCall {
    int count = 0;
    size_t alignment = 0;
    size_t size = 0;
    void* block = nullptr;
    int failWith = 0;  // nonzero: refuse with this error
};

MemalignCall g_call;

}  // namespace

extern "C" int __wrap_posix_memalign(void** block, size_t alignment, size_t size) {
    ++g_call.count;
    g_call.alignment = alignment;
    g_call.size = size;
    if (g_call.failWith != 0) return g_call.failWith;
    const int rc = __real_posix_memalign(block, alignment, size);
    g_call.block = rc == 0 ? *block : nullptr;
    return rc;
}

namespace {

class AlignedAllocTest : public ::testing::Test {
protected:
    void SetUp() override { g_call = MemalignCall(); }
};

struct AlignCase {
    unsigned long requested;
    size_t used;  // 0: refused without a platform call
};

class MallocAlignedTest : public AlignedAllocTest,
                          public ::testing::WithParamInterface<AlignCase> {};

TEST_P(MallocAlignedTest, UsesThePowerOfTwoAlignmentOrRefuses) {
    const AlignCase& c = GetParam();
    void* block = Vorn::OsUtils::MallocAligned(100, c.requested);
    if (c.used == 0) {
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(g_call.count, 0);
        return;
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(g_call.count, 1);
    EXPECT_EQ(g_call.alignment, c.used);
    EXPECT_EQ(g_call.size, 100u);
    EXPECT_EQ(block, g_call.block);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.used, 0u);
    static_cast<volatile char*>(block)[99] = 1;  // the whole block is usable
    Vorn::OsUtils::FreeAligned(block);
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, MallocAlignedTest,
    ::testing::Values(AlignCase{0, 8}, AlignCase{1, 8}, AlignCase{2, 8}, AlignCase{4, 8},
                      AlignCase{8, 8}, AlignCase{16, 16}, AlignCase{64, 64},
                      AlignCase{4096, 4096}, AlignCase{3, 0}, AlignCase{5, 0}, AlignCase{6, 0},
                      AlignCase{12, 0}, AlignCase{24, 0}, AlignCase{4097, 0},
                      AlignCase{~0ul, 0}),
    [](const ::testing::TestParamInfo<AlignCase>& info) {
        return "Align" + std::to_string(info.param.requested);
    });

TEST_F(AlignedAllocTest, SizeZeroIsPassedOn) {
    void* block = Vorn::OsUtils::MallocAligned(0, 8);
    EXPECT_EQ(g_call.count, 1);
    EXPECT_EQ(g_call.size, 0u);
    EXPECT_EQ(g_call.alignment, 8u);
    EXPECT_EQ(block, g_call.block);
    Vorn::OsUtils::FreeAligned(block);
}

TEST_F(AlignedAllocTest, PlatformRefusalGivesNull) {
    const int errors[] = {ENOMEM, EINVAL};
    for (int error : errors) {
        g_call.failWith = error;
        EXPECT_EQ(Vorn::OsUtils::MallocAligned(64, 64), nullptr) << error;
    }
}

// A power of two too large for the platform is passed on and refused there.
TEST_F(AlignedAllocTest, HugeAlignmentIsRefusedByThePlatform) {
    EXPECT_EQ(Vorn::OsUtils::MallocAligned(16, 1ul << 63), nullptr);
    EXPECT_EQ(g_call.count, 1);
    EXPECT_EQ(g_call.alignment, size_t{1} << 63);
}

TEST_F(AlignedAllocTest, ExhaustionGivesNull) {
    EXPECT_EQ(Vorn::OsUtils::MallocAligned(SIZE_MAX / 2, 8), nullptr);
    EXPECT_EQ(g_call.count, 1);
}

TEST_F(AlignedAllocTest, FreeNullHasNoEffect) {
    Vorn::OsUtils::FreeAligned(nullptr);
}

}  // namespace
