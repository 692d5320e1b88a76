// The four allocation operators exported by the shipped library, called
// through dlopen/dlsym so that this program keeps its own operators.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// Exhaustion tests expect null from the allocator, also in builds under a
// sanitizer, whose allocator otherwise ends the process.
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
extern "C" __attribute__((used)) const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using NewFn = void* (*)(size_t);
using DeleteFn = void (*)(void*);

class GlobalOperatorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { handle_ = dlopen(VORN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
    static void TearDownTestSuite() {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(handle_, nullptr) << dlerror(); }

    static void* Symbol(const char* name) {
        void* address = dlsym(handle_, name);
        EXPECT_NE(address, nullptr) << name;
        return address;
    }

    static void* handle_;
};

void* GlobalOperatorsTest::handle_ = nullptr;

// One implementation serves both new forms, one both delete forms.
// They must also be the library's own, not the ones of a library it loads.
TEST_F(GlobalOperatorsTest, ArrayFormsAreTheSameFunctions) {
    EXPECT_EQ(Symbol("_Znwm"), Symbol("_Znam"));
    EXPECT_EQ(Symbol("_ZdlPv"), Symbol("_ZdaPv"));
    for (const char* name : {"_Znwm", "_ZdlPv"}) {
        Dl_info info;
        ASSERT_NE(dladdr(Symbol(name), &info), 0);
        EXPECT_STREQ(info.dli_fname, VORN_LIBRARY_PATH) << name;
    }
}

struct FormCase {
    const char* newName;
    const char* deleteName;
};

class OperatorFormTest : public GlobalOperatorsTest,
                         public ::testing::WithParamInterface<FormCase> {
protected:
    NewFn New() { return reinterpret_cast<NewFn>(Symbol(GetParam().newName)); }
    DeleteFn Delete() { return reinterpret_cast<DeleteFn>(Symbol(GetParam().deleteName)); }
};

TEST_P(OperatorFormTest, SizeZeroGivesNull) {
    EXPECT_EQ(New()(0), nullptr);
}

// A block that was dirtied and freed is likely to come back for the same
// size, so zero-filling shows even where fresh memory is zero anyway.
TEST_P(OperatorFormTest, BlocksAreZeroFilledAndAligned) {
    const size_t sizes[] = {1, 16, 24, 4096, 1 << 20};
    for (size_t size : sizes) {
        void* dirty = New()(size);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xCD, size);
        Delete()(dirty);
        auto* block = static_cast<unsigned char*>(New()(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        size_t nonZero = 0;
        for (size_t i = 0; i < size; ++i) nonZero += block[i] != 0;
        EXPECT_EQ(nonZero, 0u) << "size " << size;
        Delete()(block);
    }
}

TEST_P(OperatorFormTest, ExhaustionGivesNullWithoutException) {
    void* block = reinterpret_cast<void*>(1);
    EXPECT_NO_THROW(block = New()(SIZE_MAX / 2));
    EXPECT_EQ(block, nullptr);
    EXPECT_NO_THROW(block = New()(SIZE_MAX));
    EXPECT_EQ(block, nullptr);
}

TEST_P(OperatorFormTest, DeleteNullHasNoEffect) {
    Delete()(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, OperatorFormTest,
                         ::testing::Values(FormCase{"_Znwm", "_ZdlPv"},
                                           FormCase{"_Znam", "_ZdaPv"}),
                         [](const ::testing::TestParamInfo<FormCase>& info) {
                             return std::string(info.param.newName);
                         });

}  // namespace
