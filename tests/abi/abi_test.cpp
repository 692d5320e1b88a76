// The committed ABI description against the built library and the public
// header, so that an accidental change of the boundary fails here.
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "abi_description.h"
#include "abi_layout.h"
#include "sanitizer_build.h"

namespace {

VornAbi::Description Committed() {
    std::ifstream in(VORN_ABI_DESCRIPTION);
    EXPECT_TRUE(in) << "cannot read " << VORN_ABI_DESCRIPTION;
    return VornAbi::ParseDescription(in);
}

// Lines on one side only, for a failure message that says what to change.
std::string Difference(const std::vector<std::string>& expected,
                       const std::vector<std::string>& actual) {
    const std::multiset<std::string> want(expected.begin(), expected.end());
    const std::multiset<std::string> have(actual.begin(), actual.end());
    std::string out;
    for (const std::string& line : want)
        if (have.count(line) < want.count(line)) out += "\n  described, not built: " + line;
    for (const std::string& line : have)
        if (want.count(line) < have.count(line)) out += "\n  built, not described:  " + line;
    return out;
}

TEST(AbiDescription, CommittedFileIsWellFormed) {
    const VornAbi::Description abi = Committed();
    EXPECT_TRUE(abi.errors.empty()) << ::testing::PrintToString(abi.errors);
    EXPECT_FALSE(abi.soname.empty());
    EXPECT_FALSE(abi.symbols.empty());
    EXPECT_FALSE(abi.layout.empty());
}

struct MalformedCase {
    const char* name;
    const char* text;
    const char* error;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class AbiDescriptionRejects : public ::testing::TestWithParam<MalformedCase> {};

// A line the reader would skip silently would leave part of the boundary
// unchecked, so every malformed line is an error.
TEST_P(AbiDescriptionRejects, Line) {
    std::istringstream in(std::string("soname libx.so\n") + GetParam().text);
    const VornAbi::Description abi = VornAbi::ParseDescription(in);
    ASSERT_EQ(abi.errors.size(), 1u) << ::testing::PrintToString(abi.errors);
    EXPECT_EQ(abi.errors[0], GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbiDescriptionRejects,
    ::testing::Values(MalformedCase{"UnknownEntry", "recrod SWAlgoRequest 16 8\n",
                                    "line 2: unknown entry 'recrod'"},
                      MalformedCase{"FieldWithoutKind", "field SWAlgoRequest params 0 8\n",
                                    "line 2: malformed 'field' entry"},
                      MalformedCase{"SymbolWithStrayWord", "symbol _Znam T alias _Znwm\n",
                                    "line 2: malformed 'symbol' entry"},
                      MalformedCase{"Duplicate",
                                    "constant SWAlgoGTM 0\nconstant   SWAlgoGTM 0 # again\n",
                                    "line 3: duplicate entry"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The header ---------------------------------------------------------------

std::vector<std::string> LayoutFromC() {
    char lines[256][VORN_ABI_LINE_SIZE];
    const size_t count = VornAbiLayoutC(lines, 256);
    EXPECT_LE(count, 256u);
    return std::vector<std::string>(lines, lines + std::min<size_t>(count, 256));
}

struct LanguageCase {
    const char* name;
    std::vector<std::string> (*layout)();
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class AbiHeader : public ::testing::TestWithParam<LanguageCase> {};

// Sizes, alignments, offsets, field kinds, enumeration widths and constants
// of the public header, as each language compiles it.
TEST_P(AbiHeader, MatchesDescription) {
    const VornAbi::Description abi = Committed();
    std::vector<std::string> described = abi.layout;
    std::vector<std::string> compiled = GetParam().layout();
    std::sort(described.begin(), described.end());
    std::sort(compiled.begin(), compiled.end());
    EXPECT_EQ(described, compiled) << Difference(described, compiled);
}

INSTANTIATE_TEST_SUITE_P(Languages, AbiHeader,
                         ::testing::Values(LanguageCase{"C", LayoutFromC},
                                           LanguageCase{"Cxx", VornAbiLayoutCpp}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The built library ------------------------------------------------------

TEST(AbiLibrary, ExportsExactlyTheDescribedSymbols) {
    const VornAbi::Description abi = Committed();
    const auto built = VornAbi::DefinedDynamicSymbols(VORN_NM, VORN_LIBRARY);
    ASSERT_FALSE(built.empty()) << VORN_NM << " listed no symbols of " << VORN_LIBRARY;

    std::vector<std::string> described, exported;
    for (const auto& [name, symbol] : abi.symbols) described.push_back(name + " " + symbol.type);
    for (const auto& [name, symbol] : built) exported.push_back(name + " " + symbol.type);
    EXPECT_EQ(described, exported) << Difference(described, exported);
}

// The array operators are the single-object ones under a second name: one
// body each for new and delete.
TEST(AbiLibrary, AliasesShareOneAddress) {
    const VornAbi::Description abi = Committed();
    const auto built = VornAbi::DefinedDynamicSymbols(VORN_NM, VORN_LIBRARY);
    int aliases = 0;
    for (const auto& [name, symbol] : abi.symbols) {
        if (symbol.sameAs.empty()) continue;
        ++aliases;
        ASSERT_TRUE(built.count(name) && built.count(symbol.sameAs)) << name;
        EXPECT_EQ(built.at(name).address, built.at(symbol.sameAs).address)
            << name << " is not the same body as " << symbol.sameAs;
    }
    EXPECT_GT(aliases, 0);
    // Two distinct bodies in all: new and delete.
    std::set<std::string> operatorAddresses;
    for (const char* name : {"_Znwm", "_Znam", "_ZdlPv", "_ZdaPv"})
        if (built.count(name)) operatorAddresses.insert(built.at(name).address);
    EXPECT_EQ(operatorAddresses.size(), 2u);
}

TEST(AbiLibrary, SonameIsTheDescribedFileName) {
    const std::string soname = Committed().soname;
    EXPECT_EQ(VornAbi::Soname(VORN_READELF, VORN_LIBRARY), soname);
    // The file is named after its SONAME, so the loader finds what a program
    // recorded; the development link the linker opens points at it.
    const std::string library = VORN_LIBRARY;
    EXPECT_EQ(library.substr(library.rfind('/') + 1), soname);
    const std::string link = VORN_LIBRARY_LINK;
    EXPECT_EQ(link.substr(link.rfind('/') + 1), "libvornswprocessalgo.so");
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << link << " is not a link";
    EXPECT_EQ(std::string(target), soname);
}

// What the library must not contain or pull in: code that runs at load or
// unload, and the exception and RTTI runtimes that it is built without.
struct ForbiddenCase {
    const char* name;
    const char* prefix;     // symbol names starting with this
    bool dynamicUndefined;  // among the imports, else anywhere in the symbol table
};

void PrintTo(const ForbiddenCase& c, std::ostream* os) {
    *os << c.name;
}

class AbiLibraryHasNo : public ::testing::TestWithParam<ForbiddenCase> {};

TEST_P(AbiLibraryHasNo, Symbol) {
#if defined(VORN_SANITIZER_BUILD) && defined(__clang__)
    // clang's -fsanitize=function adds type information of function types.
    if (std::string(GetParam().prefix) == "_ZTI") GTEST_SKIP() << "sanitizer runtime adds typeinfo";
#endif
    const auto names = VornAbi::SymbolNames(VORN_NM, VORN_LIBRARY, GetParam().dynamicUndefined);
    ASSERT_FALSE(names.empty()) << VORN_NM << " listed no symbols of " << VORN_LIBRARY;
    for (const std::string& name : names) EXPECT_NE(name.rfind(GetParam().prefix, 0), 0u) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbiLibraryHasNo,
    ::testing::Values(ForbiddenCase{"StaticConstructor", "_GLOBAL__sub_I_", false},
                      ForbiddenCase{"StaticDestructor", "__cxa_atexit", true},
                      ForbiddenCase{"GuardedStatic", "__cxa_guard_", true},
                      ForbiddenCase{"Throw", "__cxa_throw", true},
                      ForbiddenCase{"ExceptionPersonality", "__gxx_personality", true},
                      ForbiddenCase{"Unwinding", "_Unwind_", true},
                      ForbiddenCase{"TypeInfo", "_ZTI", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
