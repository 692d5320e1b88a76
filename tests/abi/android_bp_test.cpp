// Android.bp against the CMake build: the same sources for each
// architecture, each compiled with the same flags, the same export map, and
// the vendor-module settings the integration needs. CMake writes what it
// builds into a description file at configure time; this reads it.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "blueprint.h"

namespace {

constexpr const char kModule[] = "libvornswprocessalgo";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "key word word ..." lines as written by build_description.cmake.
std::map<std::string, std::vector<std::string>> CMakeBuild() {
    std::map<std::string, std::vector<std::string>> build;
    std::istringstream in(ReadFile(VORN_BUILD_DESCRIPTION));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        auto& list = build[key];
        for (std::string word; words >> word;) list.push_back(word);
    }
    return build;
}

VornBp::File AndroidBp() {
    return VornBp::Parse(ReadFile(std::string(VORN_SOURCE_DIR) + "/Android.bp"));
}

using FlagsBySource = std::map<std::string, std::set<std::string>>;

// The hardening flags of `kind` (cflags, ldflags) that CMake gives every
// target for `arch`, less those Soong passes to every module itself.
std::set<std::string> HardeningNotFromPlatform(const std::string& kind, const std::string& arch) {
    auto build = CMakeBuild();
    std::set<std::string> flags(build["hardening." + kind].begin(),
                                build["hardening." + kind].end());
    flags.insert(build["hardening." + kind + "." + arch].begin(),
                 build["hardening." + kind + "." + arch].end());
    for (const std::string& flag : build["hardening.android_platform"]) flags.erase(flag);
    return flags;
}

// What CMake compiles for `arch`: the common sources with the library's
// flags, and the architecture's own sources each with its own extra flags
// too; all with the hardening that Android.bp states itself.
FlagsBySource CMakeSources(const std::string& arch) {
    auto build = CMakeBuild();
    std::set<std::string> common(build["cflags"].begin(), build["cflags"].end());
    const std::set<std::string> hardening = HardeningNotFromPlatform("cflags", arch);
    common.insert(hardening.begin(), hardening.end());
    FlagsBySource sources;
    for (const std::string& src : build["srcs"]) sources[src] = common;
    for (const std::string& src : build["srcs." + arch]) {
        sources[src] = common;
        const std::vector<std::string>& own = build["cflags." + src];
        sources[src].insert(own.begin(), own.end());
    }
    return sources;
}

// A list property of a module as Soong sees it: the values of the module's
// defaults (cc_defaults of this file) first, then its own.
std::vector<std::string> Strings(const VornBp::File& bp, const VornBp::Module& module,
                                 const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& name : module.properties.Strings("defaults")) {
        const VornBp::Module* defaults = bp.FindModule(name);
        EXPECT_TRUE(defaults != nullptr && defaults->type == "cc_defaults") << name;
        if (defaults == nullptr) continue;
        for (const std::string& value : Strings(bp, *defaults, path)) out.push_back(value);
    }
    for (const std::string& value : module.properties.Strings(path)) out.push_back(value);
    return out;
}

// A scalar property: the module's own value, else that of its defaults.
const VornBp::Value* Scalar(const VornBp::File& bp, const VornBp::Module& module,
                            const std::string& path) {
    if (const VornBp::Value* own = module.properties.Find(path)) return own;
    for (const std::string& name : module.properties.Strings("defaults")) {
        const VornBp::Module* defaults = bp.FindModule(name);
        if (defaults == nullptr) continue;
        if (const VornBp::Value* value = Scalar(bp, *defaults, path)) return value;
    }
    return nullptr;
}

void AddModuleSources(const VornBp::File& bp, const VornBp::Module& module, const std::string& arch,
                      FlagsBySource* out) {
    std::set<std::string> flags;
    const std::string keys[] = {"cflags", "cppflags", "arch." + arch + ".cflags",
                                "arch." + arch + ".cppflags"};
    for (const std::string& key : keys)
        for (const std::string& flag : Strings(bp, module, key)) flags.insert(flag);
    std::vector<std::string> srcs = Strings(bp, module, "srcs");
    for (const std::string& src : Strings(bp, module, "arch." + arch + ".srcs"))
        srcs.push_back(src);
    for (const std::string& src : srcs) {
        EXPECT_EQ(out->count(src), 0u) << src << " is compiled twice for " << arch;
        (*out)[src] = flags;
    }
}

// What Android.bp compiles for `arch`: the library module's sources, and
// those of the static modules of this file that it links whole (the way a
// source with flags of its own, such as an ISA extension, gets them).
FlagsBySource AndroidBpSources(const VornBp::File& bp, const std::string& arch) {
    FlagsBySource sources;
    const VornBp::Module* library = bp.FindModule(kModule);
    if (library == nullptr) return sources;
    AddModuleSources(bp, *library, arch, &sources);
    std::vector<std::string> linked = Strings(bp, *library, "whole_static_libs");
    for (const std::string& name : Strings(bp, *library, "arch." + arch + ".whole_static_libs"))
        linked.push_back(name);
    for (const std::string& name : linked) {
        const VornBp::Module* part = bp.FindModule(name);
        if (part == nullptr) continue;  // a library from elsewhere in the tree
        EXPECT_EQ(part->type, "cc_library_static") << name;
        AddModuleSources(bp, *part, arch, &sources);
    }
    return sources;
}

std::string Flags(const std::set<std::string>& flags) {
    std::string out;
    for (const std::string& flag : flags) out += " " + flag;
    return out;
}

// The sources compiled by one build only, or with other flags.
std::string Differences(const FlagsBySource& cmake, const FlagsBySource& android) {
    std::string out;
    for (const auto& [src, flags] : cmake) {
        const auto other = android.find(src);
        if (other == android.end())
            out += "\n  CMake only:      " + src;
        else if (other->second != flags)
            out += "\n  " + src + "\n    CMake:     " + Flags(flags) +
                   "\n    Android.bp:" + Flags(other->second);
    }
    for (const auto& [src, flags] : android)
        if (cmake.count(src) == 0) out += "\n  Android.bp only: " + src;
    return out;
}

class AndroidBpArch : public ::testing::TestWithParam<const char*> {};

TEST_P(AndroidBpArch, CompilesWhatCMakeCompilesWithTheSameFlags) {
    const VornBp::File bp = AndroidBp();
    ASSERT_EQ(bp.error, "");
    const FlagsBySource cmake = CMakeSources(GetParam());
    const FlagsBySource android = AndroidBpSources(bp, GetParam());
    EXPECT_TRUE(cmake == android) << "for " << GetParam() << ":" << Differences(cmake, android);
}

// The link half of the hardening, on the library module.
TEST_P(AndroidBpArch, LinksWithTheHardeningThePlatformDoesNotAdd) {
    const VornBp::File bp = AndroidBp();
    ASSERT_EQ(bp.error, "");
    const VornBp::Module* library = bp.FindModule(kModule);
    ASSERT_NE(library, nullptr) << "no module " << kModule;
    std::set<std::string> android;
    for (const std::string& key :
         {std::string("ldflags"), "arch." + std::string(GetParam()) + ".ldflags"})
        for (const std::string& flag : Strings(bp, *library, key)) android.insert(flag);
    EXPECT_EQ(android, HardeningNotFromPlatform("ldflags", GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Architectures, AndroidBpArch, ::testing::Values("arm64", "x86_64"),
                         [](const auto& info) { return std::string(info.param); });

// A property of the library module: its value as text, or its list.
struct PropertyCase {
    const char* path;
    std::vector<std::string> expected;  // one entry for a scalar
};

void PrintTo(const PropertyCase& c, std::ostream* os) {
    *os << c.path;
}

class AndroidBpLibrary : public ::testing::TestWithParam<PropertyCase> {};

// Settings the vendor integration depends on: a vendor module that links
// Android's log and trace libraries, 64-bit only (the records hold 64-bit
// pointers), with the export map and public header of the CMake build.
TEST_P(AndroidBpLibrary, Property) {
    const VornBp::File bp = AndroidBp();
    ASSERT_EQ(bp.error, "");
    const VornBp::Module* library = bp.FindModule(kModule);
    ASSERT_NE(library, nullptr) << "no module " << kModule;
    EXPECT_EQ(library->type, "cc_library_shared");
    const VornBp::Value* value = Scalar(bp, *library, GetParam().path);
    ASSERT_NE(value, nullptr) << GetParam().path << " is not set";
    if (value->kind == VornBp::Value::List) {
        std::vector<std::string> items = Strings(bp, *library, GetParam().path);
        std::vector<std::string> expected = GetParam().expected;
        std::sort(items.begin(), items.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(items, expected);
    } else {
        EXPECT_EQ(std::vector<std::string>{value->text}, GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, AndroidBpLibrary,
                         ::testing::Values(PropertyCase{"vendor", {"true"}},
                                           PropertyCase{"shared_libs", {"libcutils", "liblog"}},
                                           PropertyCase{"compile_multilib", {"64"}},
                                           PropertyCase{"export_include_dirs", {"include"}},
                                           PropertyCase{"version_script",
                                                        CMakeBuild()["version_script"]}),
                         [](const auto& info) { return std::string(info.param.path); });

// ---- The reader itself ----------------------------------------------------------

struct ParseCase {
    const char* name;
    const char* text;
    const char* error;     // expected error, or "" for a file that parses
    const char* path;      // for a file that parses: a path into module 0
    const char* expected;  // ... and its strings, joined by blanks
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class BlueprintParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(BlueprintParse, Case) {
    const VornBp::File file = VornBp::Parse(GetParam().text);
    EXPECT_EQ(file.error, GetParam().error);
    if (*GetParam().error != '\0') {
        EXPECT_TRUE(file.modules.empty());
        return;
    }
    ASSERT_EQ(file.modules.size(), 1u);
    const VornBp::Value* value = file.modules[0].properties.Find(GetParam().path);
    ASSERT_NE(value, nullptr);
    std::string joined;
    if (value->kind == VornBp::Value::List) {
        for (const std::string& s : file.modules[0].properties.Strings(GetParam().path))
            joined += (joined.empty() ? "" : " ") + s;
    } else {
        joined = value->text;
    }
    EXPECT_EQ(joined, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlueprintParse,
    ::testing::Values(
        ParseCase{"NestedMapTrailingCommasComments",
                  "// c\nm { arch: { x86_64: { /* a, */ srcs: [\"a.cpp\", \"b.cpp\",], }, }, }", "",
                  "arch.x86_64.srcs", "a.cpp b.cpp"},
        ParseCase{"EscapedQuote", "m { cflags: [\"-DX=\\\"y\\\"\"] }", "", "cflags", "-DX=\"y\""},
        ParseCase{"Variable", "m { srcs: common_srcs }",
                  "line 1: unsupported value 'common_srcs' (variables are not read)", "", ""},
        ParseCase{"Concatenation", "m { srcs: [\"a\"] + [\"b\"] }",
                  "line 1: unsupported '+' (concatenation is not read)", "", ""},
        ParseCase{"Assignment", "srcs = [\"a\"]\nm { }",
                  "line 1: expected '{' after module type 'srcs'", "", ""},
        ParseCase{"UnterminatedString", "m {\n name: \"x\n}", "line 2: unterminated string", "",
                  ""},
        ParseCase{"MissingComma", "m { a: \"x\" b: \"y\" }", "line 1: expected ',' or '}'", "",
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
