// The shipped library file: its dynamic interface, the absence of load-time
// code, of exceptions and RTTI, and that it loads from the build tree alone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vorn/swprocessalgo.h"

#include "sanitizer_build.h"

namespace {

const char kLibrary[] = VORN_LIBRARY_PATH;

// Runs a shell command and returns what it printed; fails the test when the
// command does not exit with 0.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return out;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

TEST(ShippedFileTest, DefinesExactlyTheFiveInterfaceSymbols) {
    std::set<std::string> names;
    for (const std::string& line : Split(RunCommand("nm -D --defined-only " + Quoted(kLibrary)))) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty()) names.insert(name);
    }
    EXPECT_EQ(names,
              (std::set<std::string>{"SWAlgoProcess", "_Znwm", "_Znam", "_ZdlPv", "_ZdaPv"}));
}

// An IFUNC would run a resolver at load time; the kernels are chosen on
// first use instead.
TEST(ShippedFileTest, HasNoIndirectFunctions) {
    const std::string symbols = RunCommand("readelf -sW " + Quoted(kLibrary));
    EXPECT_EQ(symbols.find("IFUNC"), std::string::npos);
    const std::string relocations = RunCommand("readelf -rW " + Quoted(kLibrary));
    EXPECT_EQ(relocations.find("IRELATIVE"), std::string::npos);
}

// The .so's own .init_array also holds the C runtime's entry, whose size
// depends on the toolchain, so the check is made on the library's objects:
// none of them may bring a constructor section.
TEST(ShippedFileTest, LibraryObjectsHaveNoConstructors) {
#ifdef VORN_SANITIZER_BUILD
    GTEST_SKIP() << "the sanitizer adds a constructor to every object it instruments";
#endif
    std::ifstream list(VORN_OBJECTS_LIST);
    ASSERT_TRUE(list.good()) << VORN_OBJECTS_LIST;
    size_t objects = 0;
    for (std::string object; std::getline(list, object);) {
        if (object.empty()) continue;
        ++objects;
        const std::string sections = RunCommand("readelf -SW " + Quoted(object));
        for (const char* name : {".init_array", ".ctors", ".preinit_array"})
            EXPECT_EQ(sections.find(name), std::string::npos) << object << " has " << name;
    }
    EXPECT_GE(objects, 2u);  // the list was generated and read
}

TEST(ShippedFileTest, BuiltWithoutExceptionsOrRtti) {
#ifdef VORN_SANITIZER_BUILD
    GTEST_SKIP() << "sanitizer instrumentation brings type information of its own";
#endif
    const std::string dynamic = RunCommand("nm -D " + Quoted(kLibrary));
    const std::string all = RunCommand("nm -a " + Quoted(kLibrary));
    for (const std::string* table : {&dynamic, &all}) {
        EXPECT_EQ(table->find("__gxx_personality_v0"), std::string::npos);
        EXPECT_EQ(table->find("__cxa_throw"), std::string::npos);
        EXPECT_EQ(table->find(" _ZTI"), std::string::npos) << "type information";
        EXPECT_EQ(table->find(" _ZTS"), std::string::npos) << "type names";
        EXPECT_EQ(table->find(" _ZTV"), std::string::npos) << "virtual tables";
    }
    EXPECT_EQ(RunCommand("readelf -SW " + Quoted(kLibrary)).find(".gcc_except_table"),
              std::string::npos);
}

// $ORIGIN comes first, so a copy of both libraries anywhere loads its own
// platform library (the build tree adds its absolute folder after it).
TEST(ShippedFileTest, RunpathStartsWithOrigin) {
    const std::string dynamic = RunCommand("readelf -dW " + Quoted(kLibrary));
    const size_t at = dynamic.find("(RUNPATH)");
    ASSERT_NE(at, std::string::npos) << dynamic;
    const size_t open = dynamic.find('[', at);
    ASSERT_NE(open, std::string::npos);
    const std::string first = dynamic.substr(open, 9);
    EXPECT_TRUE(first == "[$ORIGIN:" || first == "[$ORIGIN]") << dynamic.substr(at, 120);
}

int DlopenChild(const char* path, const char* expectedPlatformDir);

constexpr int kNoFreshProcess = 126;

// The loader reads LD_LIBRARY_PATH only at start, so each dlopen is made by
// a fresh copy of this program started without it. Where the program cannot
// start itself (under a user-mode emulator without binfmt), the forked child
// loads the library itself, which is as good when no LD_LIBRARY_PATH was
// inherited. The child exits with 0 when the library loaded, its entry point
// rejected a null request, and the platform library came from
// `expectedPlatformDir`.
int DlopenInChild(const std::string& library, const std::string& expectedPlatformDir) {
    const bool inheritedLibraryPath = getenv("LD_LIBRARY_PATH") != nullptr;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        unsetenv("LD_LIBRARY_PATH");
        unsetenv("LD_PRELOAD");
        execl("/proc/self/exe", "shipped_file_test", "--dlopen-child", library.c_str(),
              expectedPlatformDir.c_str(), static_cast<char*>(nullptr));
        _exit(inheritedLibraryPath ? kNoFreshProcess
                                   : DlopenChild(library.c_str(), expectedPlatformDir.c_str()));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string Directory(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

TEST(ShippedFileTest, LoadsFromTheBuildTreeWithoutLibraryPath) {
    const int result = DlopenInChild(kLibrary, Directory(kLibrary));
    if (result == kNoFreshProcess) GTEST_SKIP() << "cannot start a process without LD_LIBRARY_PATH";
    EXPECT_EQ(result, 0);
}

TEST(ShippedFileTest, RelocatedCopyLoadsItsOwnPlatformLibrary) {
    char folder[] = "/tmp/vorn-unit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    const std::string source = Directory(kLibrary);
    RunCommand("cp " + Quoted(source + "/libvornswprocessalgo.so") + " " +
               Quoted(source + "/libvornhostplatform.so") + " " + Quoted(dir));
    const int result = DlopenInChild(dir + "/libvornswprocessalgo.so", dir);
    RunCommand("rm -rf " + Quoted(dir));
    if (result == kNoFreshProcess) GTEST_SKIP() << "cannot start a process without LD_LIBRARY_PATH";
    EXPECT_EQ(result, 0);
}

// The child side of DlopenInChild.
int DlopenChild(const char* path, const char* expectedPlatformDir) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    // The rejection's log line goes to stderr; that is expected.
    auto entry = reinterpret_cast<decltype(&SWAlgoProcess)>(dlsym(handle, "SWAlgoProcess"));
    if (entry == nullptr) return 2;
    if (entry(nullptr) != Vorn::SWResultInvalidArg) return 3;
    Dl_info info;
    void* platformSymbol = dlsym(handle, "__android_log_write");
    if (platformSymbol == nullptr || dladdr(platformSymbol, &info) == 0) return 4;
    const std::string expected = std::string(expectedPlatformDir) + "/libvornhostplatform.so";
    return expected == info.dli_fname ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--dlopen-child") == 0)
        return DlopenChild(argv[2], argv[3]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
