// Helpers of the vornswproc tests: a scratch directory per test, file
// access, a checksum for goldens, and running the tool as a subprocess.
#ifndef VORNSWPROC_TOOL_TEST_UTIL_H
#define VORNSWPROC_TOOL_TEST_UTIL_H

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace VornToolTest {

class ScratchDir {
public:
    ScratchDir() {
        char templ[] = "/tmp/vornswproc-test-XXXXXX";
        const char* made = ::mkdtemp(templ);
        path_ = made != nullptr ? made : "/tmp";
    }
    ~ScratchDir() {
        const std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", path_.c_str());
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    // Names in the directory, sorted.
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// Whether `dir`'s file system makes unnamed files (O_TMPFILE), which the
// tool writes its outputs to where it can: then no temporary is visible.
inline bool MakesUnnamedFiles(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// FNV-1a, 64 bits: enough to pin an output byte for byte.
inline uint64_t Fnv1a(const std::vector<uint8_t>& data) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : data) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

inline std::string Quote(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Renders an SVG file to a PNG beside it with the rsvg-convert at `converter`
// (as found at configure time), at width x height pixels when given, and
// returns the PNG's path; empty, with a test failure when the converter is
// missing, if it cannot render the file.
inline std::string RenderSvgWithRsvg(const std::string& converter, const std::string& svg,
                                     int32_t width = 0, int32_t height = 0) {
    if (converter.find("NOTFOUND") != std::string::npos) {
        ADD_FAILURE() << "rsvg-convert not found at configure time (Debian package librsvg2-bin)";
        return "";
    }
    const std::string png = svg + ".rendered.png";
    std::string cmd = Quote(converter);
    if (width > 0 && height > 0)
        cmd += " -w " + std::to_string(width) + " -h " + std::to_string(height);
    cmd += " " + Quote(svg) + " -o " + Quote(png);
    return std::system(cmd.c_str()) == 0 ? png : "";
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<std::string> ErrLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// The shell words that start the tool: its path, behind the emulator in a
// cross build (the launcher's words are plain paths and options).
inline std::string ToolCommand() {
    const std::string launcher = VORN_TOOL_LAUNCHER;
    return (launcher.empty() ? std::string() : launcher + " ") + Quote(VORN_TOOL_PATH);
}

// A copy of the tool and the build's libraries in `dir` (bin/ and lib/, as
// the tool's RUNPATH $ORIGIN/../lib finds them), readable by everyone: for
// running the tool as another user, who may not be able to enter the build
// tree (a clone inside a folder of mode 0700). Returns the shell words that
// start the copy; empty, with a test failure, if it cannot be made.
inline std::string CopyOfToolCommand(const ScratchDir& dir) {
    const std::string bin = dir / "bin", lib = dir / "lib";
    std::string copy = "mkdir -p " + Quote(bin) + " " + Quote(lib) + " && cp " +
                       Quote(VORN_TOOL_PATH) + " " + Quote(bin) + " && cp -P " +
                       Quote(VORN_TOOL_LIB_DIR) + "/libvorn*.so* " + Quote(lib);
    // Under an emulator, the libraries it is told to load from the build
    // tree (LD_LIBRARY_PATH, the cross build's libpng and cairo) are copied
    // too, and the copy's emulator loads them from there.
    std::string launcher = VORN_TOOL_LAUNCHER;
    const std::string key = "LD_LIBRARY_PATH=";
    const size_t at = launcher.find(key);
    if (at != std::string::npos) {
        const size_t from = at + key.size();
        const size_t end = std::min(launcher.find(' ', from), launcher.size());
        std::stringstream folders(launcher.substr(from, end - from));
        for (std::string folder; std::getline(folders, folder, ':');)
            if (!folder.empty()) copy += " && cp -P " + Quote(folder) + "/*.so* " + Quote(lib);
        launcher.replace(from, end - from, Quote(lib));
    }
    copy += " && chmod -R a+rX " + Quote(dir.path());
    if (std::system(copy.c_str()) != 0) {
        ADD_FAILURE() << "cannot copy the tool: " << copy;
        return "";
    }
    return (launcher.empty() ? std::string() : launcher + " ") + Quote(bin + "/vornswproc");
}

// Runs the tool (`tool`: the shell words that start it, ToolCommand() when
// empty) behind `prefix` (shell words, such as a command that drops
// privileges), with stdout and stderr captured into files of `scratch`.
inline ToolRun RunToolAs(const ScratchDir& scratch, const std::string& prefix,
                         const std::vector<std::string>& args, const std::string& tool = "") {
    std::string cmd =
        (prefix.empty() ? std::string() : prefix + " ") + (tool.empty() ? ToolCommand() : tool);
    for (const auto& arg : args) cmd += " " + Quote(arg);
    const std::string outPath = scratch / ".stdout", errPath = scratch / ".stderr";
    if (!prefix.empty()) {
        // Created here, writable by whoever the prefix runs the tool as.
        for (const auto& path : {outPath, errPath}) {
            std::ofstream touch(path);
            ::chmod(path.c_str(), 0666);
        }
    }
    cmd += " >" + Quote(outPath) + " 2>" + Quote(errPath) + " </dev/null";
    ToolRun run;
    const int status = std::system(cmd.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

// Runs the tool with stdout and stderr captured into files of `scratch`.
inline ToolRun RunTool(const ScratchDir& scratch, const std::vector<std::string>& args) {
    return RunToolAs(scratch, "", args);
}

}  // namespace VornToolTest

#endif  // VORNSWPROC_TOOL_TEST_UTIL_H
