// Android.bp against the CMake build, read through Android's own tools:
// bpfmt and bpfix find nothing to change in it; the recipes mini-soong
// writes from it for each architecture compile the same sources with the
// same flags as CMake and link with the same hardening; and the properties
// those recipes leave out (cpp_std, the export map, the vendor settings) are
// taken from mini-soong's own reading of the file (soong_properties.py).
// CMake writes what it builds into a description file at configure time.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr const char kModule[] = "libvornswprocessalgo";
const std::string kAndroidBp = std::string(VORN_SOURCE_DIR) + "/Android.bp";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Output {
    int status = -1;  // exit status, or -1 when the command did not exit
    std::string text;
};

Output Run(const std::string& command) {
    Output out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.text.append(chunk.data(), n);
    const int status = pclose(pipe);
    if (WIFEXITED(status)) out.status = WEXITSTATUS(status);
    return out;
}

bool HaveTool(const std::string& name) {
    return Run("command -v " + name + " >/dev/null 2>&1").status == 0;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// "key word word ..." lines as written by build_description.cmake.
std::map<std::string, std::vector<std::string>> CMakeBuild() {
    std::map<std::string, std::vector<std::string>> build;
    std::istringstream in(ReadFile(VORN_BUILD_DESCRIPTION));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        auto& list = build[words[0]];
        list.insert(list.end(), words.begin() + 1, words.end());
    }
    return build;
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

// ---- Android's parser and fixer ---------------------------------------------------

// What a Blueprint tool run with -d says about a file: nothing when the
// file is as the tool would write it. A parse error exits with 2.
std::string ToolFindings(const std::string& tool, const std::string& path) {
    const Output out = Run(tool + " -d " + Quoted(path) + " 2>&1");
    if (out.status != 0) return "exit " + std::to_string(out.status) + ": " + out.text;
    return out.text;
}

class AndroidBpTool : public ::testing::TestWithParam<const char*> {};

TEST_P(AndroidBpTool, FindsNothingToChange) {
    if (!HaveTool(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
    EXPECT_EQ(ToolFindings(GetParam(), kAndroidBp), "");
}

INSTANTIATE_TEST_SUITE_P(Tools, AndroidBpTool, ::testing::Values("bpfmt", "bpfix"),
                         [](const auto& info) { return std::string(info.param); });

// The check reports a file that is not in bpfmt's format, and one that does
// not parse, rather than passing it.
TEST(AndroidBpToolCheck, ReportsWhatBpfmtWouldChange) {
    if (!HaveTool("bpfmt")) GTEST_SKIP() << "bpfmt is not installed";
    char dir[] = "/tmp/vorn-bp-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/Android.bp";
    const struct {
        const char* text;
        bool clean;
    } cases[] = {
        {"cc_library_shared {\n    name: \"x\",\n    cflags: [\"-a\"],\n}\n", true},
        {"cc_library_shared { name: \"x\", cflags: [\"-a\"] }\n", false},
        {"cc_library_shared {\n    name: \"x\"\n    cflags: [\"-a\"],\n}\n", false},
    };
    for (const auto& c : cases) {
        std::ofstream(path) << c.text;
        EXPECT_EQ(ToolFindings("bpfmt", path).empty(), c.clean) << c.text;
    }
    unlink(path.c_str());
    rmdir(dir);
}

// ---- mini-soong's recipes ---------------------------------------------------------

// One compiler call of a recipe, its words sorted by what they are.
struct Recipe {
    std::vector<std::string> srcs;
    std::vector<std::string> archives;  // static modules linked whole
    std::set<std::string> cflags;       // compile flags
    std::set<std::string> ldflags;      // -Wl, flags but mini-soong's own
    std::set<std::string> libs;         // -l flags but its own -lstdc++
    bool compileOnly = false;           // -c: a static module
    std::string error;
};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

Recipe ReadCompilerCall(const std::vector<std::string>& words) {
    Recipe recipe;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (EndsWith(w, ".cpp") || EndsWith(w, ".c")) {
            recipe.srcs.push_back(w);
        } else if (EndsWith(w, ".a")) {
            recipe.archives.push_back(w.substr(0, w.size() - 2));
        } else if (w == "-o") {
            ++i;
        } else if (w == "-c") {
            recipe.compileOnly = true;
        } else if (w == "-shared" || w == "-lstdc++" || w == "-Wl,--whole-archive" ||
                   w == "-Wl,--no-whole-archive" || StartsWith(w, "-Wl,-soname,") ||
                   StartsWith(w, "-I") || StartsWith(w, "-L")) {
            // mini-soong's own, and the include and library folders: the
            // build from Android.bp (android.soong) shows that those are right.
        } else if (StartsWith(w, "-l")) {
            recipe.libs.insert(w);
        } else if (StartsWith(w, "-Wl,")) {
            recipe.ldflags.insert(w);
        } else {
            recipe.cflags.insert(w);
        }
    }
    return recipe;
}

// mini-soong's Makefile for Android.bp as it writes it for one architecture
// (DEB_HOST_ARCH picks the arch variant), kept in a folder of its own.
class SoongRecipes {
public:
    explicit SoongRecipes(const std::string& debianArch) {
        char dir[] = "/tmp/vorn-soong-XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            error_ = "cannot make a temporary folder";
            return;
        }
        dir_ = dir;
        const Output out = Run("cd " + Quoted(VORN_SOURCE_DIR) + " && DEB_HOST_ARCH=" + debianArch +
                               " mini-soong Android.bp " + Quoted(Makefile()) + " 2>&1");
        if (out.status != 0) error_ = "mini-soong failed: " + out.text;
    }
    ~SoongRecipes() {
        if (dir_.empty()) return;
        unlink(Makefile().c_str());
        rmdir(dir_.c_str());
    }
    SoongRecipes(const SoongRecipes&) = delete;
    SoongRecipes& operator=(const SoongRecipes&) = delete;

    const std::string& Error() const { return error_; }

    // The compiler call of a target, as make would run it in the source
    // tree (a dry run: nothing is written), with none of the build flags of
    // the environment (Debian's, which stand in for those Soong gives every
    // module) or of a calling make. Debian's liblog and libcutils need not be
    // installed for the architecture described: the recipe then names
    // their files among its prerequisites, which a dry run need not have.
    Recipe For(const std::string& target) const {
        const Output out = Run("MAKEFLAGS= MFLAGS= make -n -B -C " + Quoted(VORN_SOURCE_DIR) +
                               " -f " + Quoted(Makefile()) +
                               " --no-print-directory"
                               " --eval='liblog.so libcutils.so:' CC=cc CPPFLAGS= CFLAGS="
                               " CXXFLAGS= LDFLAGS= LDLIBS= " +
                               target + " 2>&1");
        Recipe recipe;
        std::vector<std::vector<std::string>> calls;
        std::istringstream lines(out.text);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> words = Words(line);
            if (!words.empty() && words[0] == "cc") calls.push_back(words);
        }
        if (out.status != 0 || calls.size() != 1) {
            recipe.error = "no single compiler call for " + target + ":\n" + out.text;
            return recipe;
        }
        return ReadCompilerCall(calls[0]);
    }

private:
    std::string Makefile() const { return dir_ + "/Makefile.soong"; }

    std::string dir_;
    std::string error_;
};

struct ArchCase {
    const char* arch;        // Android's name
    const char* debianArch;  // Debian's, as mini-soong takes it
};

void PrintTo(const ArchCase& c, std::ostream* os) {
    *os << c.arch;
}

class AndroidBpArch : public ::testing::TestWithParam<ArchCase> {
protected:
    void SetUp() override {
        if (!HaveTool("mini-soong")) GTEST_SKIP() << "mini-soong is not installed";
        recipes_.reset(new SoongRecipes(GetParam().debianArch));
        ASSERT_EQ(recipes_->Error(), "");
        library_ = recipes_->For(std::string(kModule) + ".so");
        ASSERT_EQ(library_.error, "");
        ASSERT_FALSE(library_.compileOnly);
    }

    std::unique_ptr<SoongRecipes> recipes_;
    Recipe library_;
};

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

void AddSources(const Recipe& recipe, const std::string& arch, FlagsBySource* out) {
    for (const std::string& src : recipe.srcs) {
        EXPECT_EQ(out->count(src), 0u) << src << " is compiled twice for " << arch;
        (*out)[src] = recipe.cflags;
    }
}

// The library's own sources, and those of the static modules it links whole
// (the way a source with flags of its own, such as an ISA extension, gets
// them), each with the flags of its recipe.
TEST_P(AndroidBpArch, CompilesWhatCMakeCompilesWithTheSameFlags) {
    FlagsBySource android;
    AddSources(library_, GetParam().arch, &android);
    for (const std::string& archive : library_.archives) {
        const Recipe part = recipes_->For(archive + ".a");
        ASSERT_EQ(part.error, "");
        EXPECT_TRUE(part.compileOnly) << archive;
        AddSources(part, GetParam().arch, &android);
    }
    const FlagsBySource cmake = CMakeSources(GetParam().arch);
    EXPECT_TRUE(cmake == android) << "for " << GetParam().arch << ":"
                                  << Differences(cmake, android);
}

// The link half of the hardening, and Android's libraries.
TEST_P(AndroidBpArch, LinksWithTheHardeningThePlatformDoesNotAdd) {
    EXPECT_EQ(library_.ldflags, HardeningNotFromPlatform("ldflags", GetParam().arch));
    EXPECT_EQ(library_.libs, (std::set<std::string>{"-llog", "-lcutils"}));
}

INSTANTIATE_TEST_SUITE_P(Architectures, AndroidBpArch,
                         ::testing::Values(ArchCase{"arm64", "arm64"}, ArchCase{"x86_64", "amd64"}),
                         [](const auto& info) { return std::string(info.param.arch); });

// ---- What the recipes leave out, from mini-soong's reading ----------------------

// A property of a module of Android.bp with its defaults applied, as
// soong_properties.py prints it ("" when it is not set). Its messages go to
// the test's own stderr, apart from the value.
std::string Property(const std::string& module, const std::string& path) {
    const Output out = Run("/usr/bin/python3 " +
                           Quoted(std::string(VORN_SOURCE_DIR) + "/tests/abi/soong_properties.py") +
                           " " + Quoted(kAndroidBp) + " " + module + " " + path);
    EXPECT_EQ(out.status, 0) << "soong_properties.py failed (its message is above)";
    const std::vector<std::string> words = Words(out.text);
    if (words.empty() || words[0] != path) return out.text;
    std::string value;
    for (size_t i = 1; i < words.size(); ++i) value += (i > 1 ? " " : "") + words[i];
    return value;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

struct PropertyCase {
    const char* path;
    std::string expected;
};

void PrintTo(const PropertyCase& c, std::ostream* os) {
    *os << c.path;
}

class AndroidBpLibrary : public ::testing::TestWithParam<PropertyCase> {};

// Settings the vendor integration depends on, which mini-soong does not act
// on: a vendor module, 64-bit only (the records hold 64-bit pointers), with
// the C++ standard, export map and public header of the CMake build, linking
// Android's log and trace libraries.
TEST_P(AndroidBpLibrary, Property) {
    if (!HaveTool("mini-soong")) GTEST_SKIP() << "mini-soong is not installed";
    EXPECT_EQ(Property(kModule, GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AndroidBpLibrary,
    ::testing::Values(PropertyCase{"vendor", "true"}, PropertyCase{"compile_multilib", "64"},
                      PropertyCase{"cpp_std", Joined(CMakeBuild()["cpp_std"])},
                      PropertyCase{"version_script", Joined(CMakeBuild()["version_script"])},
                      PropertyCase{"export_include_dirs", "include"},
                      PropertyCase{"shared_libs", "liblog libcutils"}),
    [](const auto& info) { return std::string(info.param.path); });

// mini-soong ignores `enabled`, so its arm64 recipes keep the static modules
// of the x86-64 kernels (without sources). Soong builds them on x86-64 only.
TEST(AndroidBpStaticModules, AreBuiltOnX86_64Only) {
    if (!HaveTool("mini-soong")) GTEST_SKIP() << "mini-soong is not installed";
    const std::vector<std::string> parts =
        Words(Property(kModule, "arch.x86_64.whole_static_libs"));
    EXPECT_FALSE(parts.empty());
    for (const std::string& part : parts) {
        EXPECT_EQ(Property(part, "enabled"), "false") << part;
        EXPECT_EQ(Property(part, "arch.x86_64.enabled"), "true") << part;
    }
}

}  // namespace
