// The hardening of the built files, read off the files themselves: full
// RELRO and immediate binding, the stack protector, a landing pad at the
// entry of every function an indirect branch may reach (endbr64 on x86-64;
// bti c or paciasp on arm64), return signing on arm64, a stack that is not
// executable, and arm64 segments that load on 16 KiB pages.
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "elf_hardening.h"
#include "sanitizer_build.h"

namespace {

#if defined(__x86_64__)
constexpr bool kKnownIsa = true;
constexpr VornAbi::Isa kIsa = VornAbi::Isa::X86_64;
#elif defined(__aarch64__)
constexpr bool kKnownIsa = true;
constexpr VornAbi::Isa kIsa = VornAbi::Isa::Arm64;
#else
constexpr bool kKnownIsa = false;
constexpr VornAbi::Isa kIsa = VornAbi::Isa::X86_64;
#endif

VornAbi::ElfHardening Read(const std::string& file) {
    return VornAbi::ReadElfHardening(VORN_READELF, VORN_OBJDUMP, file, kIsa);
}

// "name path" lines written by CMake: the files this build made. The path
// is the rest of the line, spaces and all (a clone under "my projects/").
std::map<std::string, std::string> BuiltFiles() {
    std::map<std::string, std::string> files;
    std::ifstream in(VORN_HARDENED_FILES);
    EXPECT_TRUE(in) << "cannot read " << VORN_HARDENED_FILES;
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) files[line.substr(0, space)] = line.substr(space + 1);
    }
    return files;
}

std::string List(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += "\n  " + name;
    return out;
}

class HardenedFile : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!kKnownIsa) GTEST_SKIP() << "no landing-pad check for this architecture";
        const auto files = BuiltFiles();
        const auto it = files.find(GetParam());
        if (it == files.end()) GTEST_SKIP() << GetParam() << " is not part of this build";
        path_ = it->second;
        elf_ = Read(path_);
        ASSERT_EQ(elf_.error, "");
    }

    std::string path_;
    VornAbi::ElfHardening elf_;
};

// The GOT is read-only once the loader is done: no lazily bound slot stays
// writable for the life of the process.
TEST_P(HardenedFile, HasFullRelro) {
    EXPECT_TRUE(elf_.relro) << path_ << " has no GNU_RELRO segment";
    EXPECT_TRUE(elf_.bindNow) << path_ << " is bound lazily (no BIND_NOW)";
}

TEST_P(HardenedFile, HasStackProtector) {
    EXPECT_TRUE(elf_.stackProtector) << path_ << " does not import __stack_chk_fail";
}

TEST_P(HardenedFile, HasLandingPadsAtIndirectTargets) {
#if defined(VORN_SANITIZER_BUILD) && defined(__clang__)
    // clang's -fsanitize=function puts a jump over a type signature at the
    // entry of every function, and its runtime is linked into programs as
    // built, without landing pads.
    GTEST_SKIP() << "clang's sanitizer entry code and runtime have no landing pads";
#endif
    EXPECT_GT(elf_.functionsChecked, 0u) << "no function of " << path_ << " was found";
    EXPECT_TRUE(elf_.functionsWithoutLandingPad.empty())
        << elf_.functionsWithoutLandingPad.size() << " of " << elf_.functionsChecked
        << " functions of " << path_
        << " start without a landing pad:" << List(elf_.functionsWithoutLandingPad);
    if (kIsa == VornAbi::Isa::Arm64) {
        EXPECT_GT(elf_.functionsSigningReturn, 0u) << path_ << " signs no return address";
    }
}

TEST_P(HardenedFile, HasNonExecutableStackAndPageAlignedSegments) {
    EXPECT_FALSE(elf_.executableStack) << path_;
    ASSERT_FALSE(elf_.loadAlignments.empty()) << path_ << " has no LOAD segment";
    if (kIsa != VornAbi::Isa::Arm64) return;
    // Loads wherever the page size is 4, 16 or 64 KiB.
    for (uint64_t align : elf_.loadAlignments)
        EXPECT_EQ(align % 65536, 0u) << path_ << ": a LOAD segment aligned to " << align;
}

INSTANTIATE_TEST_SUITE_P(Files, HardenedFile,
                         ::testing::Values("library", "platform", "tool", "plugin"),
                         [](const auto& info) { return std::string(info.param); });

// No program or library of the build looks for libraries where it is run
// from: an empty or relative element in its RPATH or RUNPATH would make the
// loader search the current folder (a planted libpng16.so.16 there runs).
// Installed files are checked by the install test.
TEST(BuiltFiles, SearchNoLibraryInTheCurrentFolder) {
    std::ifstream in(VORN_BUILT_FILES);
    ASSERT_TRUE(in) << "cannot read " << VORN_BUILT_FILES;
    size_t checked = 0;
    for (std::string file; std::getline(in, file);) {
        std::ifstream present(file);
        if (file.empty() || !present) continue;  // not built (a target outside "all")
        std::vector<std::string> paths;
        std::string error;
        ASSERT_TRUE(VornAbi::ReadSearchPaths(VORN_READELF, file, &paths, &error)) << error;
        const std::vector<std::string> unsafe = VornAbi::UnsafeSearchPathElements(paths);
        std::string shown;
        for (const std::string& element : unsafe) shown += " '" + element + "'";
        EXPECT_TRUE(unsafe.empty()) << file << ": search path" << List(paths)
                                    << "\nhas the empty or relative element(s)" << shown;
        ++checked;
    }
    EXPECT_GT(checked, 1u) << "no built file listed in " << VORN_BUILT_FILES;
}

TEST(ElfHardeningReader, NamesEachEmptyOrRelativeSearchPathElement) {
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> unsafe;
    };
    const Case cases[] = {
        {{"$ORIGIN/../lib:/opt/x/lib"}, {}},
        {{"${ORIGIN}/lib", "$ORIGIN"}, {}},
        {{"$ORIGIN/../lib:/b/lib:"}, {""}},  // CMake's padded build RUNPATH
        {{":/b/lib"}, {""}},
        {{"/a::/b"}, {""}},
        {{""}, {""}},
        {{"lib:../lib:./x"}, {"lib", "../lib", "./x"}},
        {{"$ORIGINAL/lib", "/ok"}, {"$ORIGINAL/lib"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VornAbi::UnsafeSearchPathElements(c.paths), c.unsafe) << List(c.paths);
}

// The reader reports every fault of a file built without the hardening, so
// that a reader that found nothing to check cannot pass a file.
TEST(ElfHardeningReader, ReportsEachFaultOfAnUnhardenedFile) {
    if (!kKnownIsa) GTEST_SKIP() << "no landing-pad check for this architecture";
    const VornAbi::ElfHardening elf = Read(VORN_UNHARDENED_FIXTURE);
    ASSERT_EQ(elf.error, "");
    EXPECT_FALSE(elf.relro);
    EXPECT_FALSE(elf.bindNow);
    EXPECT_FALSE(elf.stackProtector);
    EXPECT_TRUE(elf.executableStack);
    // Both exported functions, and both kernels of the pointer table,
    // though these are local. (A sanitizer adds constructors of its own.)
    for (const char* name : {"VornFixtureApply", "VornFixtureFormat", "Twice", "Square"}) {
        bool reported = false;
        for (const std::string& entry : elf.functionsWithoutLandingPad)
            reported = reported || entry.rfind(std::string(name) + ":", 0) == 0;
        EXPECT_TRUE(reported) << name
                              << " is not reported:" << List(elf.functionsWithoutLandingPad);
    }
    EXPECT_EQ(elf.functionsSigningReturn, 0u);
}

TEST(ElfHardeningReader, ReportsAFileItCannotRead) {
    const VornAbi::ElfHardening elf = Read(std::string(VORN_HARDENED_FILES) + ".missing");
    EXPECT_NE(elf.error, "");
}

}  // namespace
