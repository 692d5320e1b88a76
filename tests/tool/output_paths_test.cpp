// Every kind of path the tool may be given to write, every output of a run
// checked together, signals and readers that go away, and inputs that are
// streams: what is at the paths afterwards, and what the run says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "formats/image_io.h"
#include "tool_test_util.h"

namespace VornToolTest {
namespace {

// A 16x16 PGM of level 50, and what adaptive GTM makes of it (108).
std::vector<uint8_t> Pgm(uint8_t level) {
    VornTool::Image image;
    image.width = 16;
    image.height = 16;
    image.pixels.assign(256, level);
    std::vector<uint8_t> out;
    std::string error;
    VornTool::EncodePgm(image, &out, &error);
    return out;
}

const std::vector<uint8_t> kIn = Pgm(50);
const std::vector<uint8_t> kOut = Pgm(108);
const std::string kResult = "result: SWResultSuccess (0)";

ToolRun Gtm(const ScratchDir& dir, const std::string& out, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"gtm", "--adaptive", dir / "in.pgm", out};
    args.insert(args.end(), more.begin(), more.end());
    return RunTool(dir, args);
}

struct stat Lstat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(OutputPaths, RegularFileKeepsItsModeAndOwner) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    WriteBytes(dir / "out.pgm", {1, 2, 3});
    ASSERT_EQ(::chmod((dir / "out.pgm").c_str(), 0600), 0);
    // Root may hand the replacement to the old file's owner.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir / "out.pgm").c_str(), 65534, 65534), 0);
    }
    const ToolRun run = Gtm(dir, dir / "out.pgm");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "out.pgm"), kOut);
    const struct stat st = Lstat(dir / "out.pgm");
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.pgm", "out.pgm"}));
}

TEST(OutputPaths, SymlinkIsFollowedAndKept) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0777), 0);
    WriteBytes(dir / "real/old.pgm", {1, 2, 3});
    // A relative link, and a chain ending in a dangling link: the target is
    // replaced or made beside it, the links stay links.
    ASSERT_EQ(::symlink("real/old.pgm", (dir / "link.pgm").c_str()), 0);
    ASSERT_EQ(::symlink("link.pgm", (dir / "chain.pgm").c_str()), 0);
    ASSERT_EQ(::symlink("real/new.pgm", (dir / "dangling.pgm").c_str()), 0);
    for (const char* name : {"chain.pgm", "dangling.pgm"}) {
        const ToolRun run = Gtm(dir, dir / name);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    for (const char* name : {"link.pgm", "chain.pgm", "dangling.pgm"})
        EXPECT_TRUE(S_ISLNK(Lstat(dir / name).st_mode)) << name;
    EXPECT_EQ(ReadBytes(dir / "real/old.pgm"), kOut);
    EXPECT_EQ(ReadBytes(dir / "real/new.pgm"), kOut);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"chain.pgm", "dangling.pgm", "in.pgm",
                                                    "link.pgm", "real"}));
}

TEST(OutputPaths, FifoIsWrittenForItsReader) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // Copies what comes through the FIFO into a file.
        const int in = ::open((dir / "fifo").c_str(), O_RDONLY);
        const int out = ::open((dir / "got").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char buffer[4096];
        for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
            if (::write(out, buffer, size_t(n)) != n) ::_exit(1);
        ::_exit(in < 0 || out < 0 ? 1 : 0);
    }
    const ToolRun run = Gtm(dir, dir / "fifo");
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(dir / "got"), kOut);
    EXPECT_TRUE(S_ISFIFO(Lstat(dir / "fifo").st_mode));
}

TEST(OutputPaths, CharacterDeviceIsWrittenNeverReplaced) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    // The null device (1,3) takes everything; the full device (1,7) refuses
    // every write, after all the work: then no result is claimed.
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        ::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "mknod is not permitted here";
    ToolRun run = Gtm(dir, dir / "null");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, kResult)) << run.out;
    run = Gtm(dir, dir / "full");
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.err,
              "vornswproc: cannot write " + (dir / "full") + ": No space left on device\n");
    EXPECT_EQ(run.out.find("result:"), std::string::npos) << run.out;
    for (const char* name : {"null", "full"}) {
        const struct stat st = Lstat(dir / name);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << name;
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"full", "in.pgm", "null"}));
}

TEST(OutputPaths, DashIsStandardOutputAndTheToolsLinesMoveToStderr) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    ToolRun run = Gtm(dir, "-");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(std::vector<uint8_t>(run.out.begin(), run.out.end()), kOut);
    EXPECT_TRUE(HasLine(run.err, kResult)) << run.err;
    // A raw sequence too, frame after frame.
    WriteBytes(dir / "in.y8", std::vector<uint8_t>(3 * 256, 50));
    run = RunTool(dir, {"gtm", "--adaptive", "--format", "y8", "--size", "16x16", dir / "in.y8",
                        "-", "--jobs", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string(3 * 256, char(108)));
    EXPECT_TRUE(HasLine(run.err, "frames: 3")) << run.err;
}

TEST(OutputPaths, UnwritableFolderIsRefusedBeforeAnyWork) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    ASSERT_EQ(::mkdir((dir / "ro").c_str(), 0555), 0);
    ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
    // Root writes anywhere: the tool runs as nobody then, in a folder it may
    // enter, from a copy it can reach wherever the build tree is.
    std::vector<std::string> args = {"gtm",      "--adaptive",  dir / "in.pgm", dir / "ro/out.pgm",
                                     "--report", dir / "report"};
    ToolRun run;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        ScratchDir copy;
        const std::string tool = CopyOfToolCommand(copy);
        ASSERT_FALSE(tool.empty());
        run = RunToolAs(dir, "setpriv --reuid=65534 --regid=65534 --clear-groups", args, tool);
    } else {
        run = RunTool(dir, args);
    }
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.err,
              "vornswproc: cannot write " + (dir / "ro/out.pgm") + ": Permission denied\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.pgm", "ro"}));
}

TEST(OutputPaths, InputItselfNeedsOverwrite) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    // The same file under another name is still the input.
    ASSERT_EQ(::link((dir / "in.pgm").c_str(), (dir / "alias.pgm").c_str()), 0);
    ToolRun run = Gtm(dir, dir / "alias.pgm");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(ReadBytes(dir / "in.pgm"), kIn);
    run = Gtm(dir, dir / "in.pgm", {"--overwrite"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "in.pgm"), kOut);
    // From standard input redirected from the output file itself.
    WriteBytes(dir / "frame.y8", std::vector<uint8_t>(256, 50));
    const std::string cmd = ToolCommand() + " gtm --adaptive --format y8 --size 16x16 - " +
                            Quote(dir / "frame.y8") + " <" + Quote(dir / "frame.y8") +
                            " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadBytes(dir / "frame.y8"), std::vector<uint8_t>(256, 50));
}

TEST(OutputPaths, ReportThatFailsKeepsTheImage) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    ASSERT_EQ(::mkdir((dir / "report").c_str(), 0777), 0);
    // One of its names taken by a folder: refused before any work.
    ASSERT_EQ(::mkdir((dir / "report/histogram.png").c_str(), 0777), 0);
    ToolRun run = Gtm(dir, dir / "out.pgm", {"--report", dir / "report"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.err,
              "vornswproc: cannot write " + (dir / "report/histogram.png") + ": Is a directory\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(Exists(dir / "out.pgm"));
    // One of its names a link to a device that refuses every write: the
    // failure comes after the output is in place, which stays.
    ASSERT_EQ(::rmdir((dir / "report/histogram.png").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/full", (dir / "report/histogram.png").c_str()), 0);
    run = Gtm(dir, dir / "out.pgm", {"--report", dir / "report"});
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_EQ(run.err, "vornswproc: cannot write " + (dir / "report/histogram.png") +
                           ": No space left on device (the output " + (dir / "out.pgm") +
                           " is written)\n");
    EXPECT_TRUE(HasLine(run.out, kResult)) << run.out;
    EXPECT_EQ(ReadBytes(dir / "out.pgm"), kOut);
    // Written together: none of the report's files is left, nor a temporary.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.pgm", "out.pgm", "report"}));
    EXPECT_TRUE(S_ISLNK(Lstat(dir / "report/histogram.png").st_mode));
    EXPECT_FALSE(Exists(dir / "report/curve.svg"));
}

// ---- Every output through one door ----------------------------------------------

// Every file under `root` (links as their target's name), with its bytes.
std::map<std::string, std::string> Tree(const std::string& root, const std::string& under = "") {
    std::map<std::string, std::string> tree;
    DIR* dir = ::opendir((root + under).c_str());
    if (dir == nullptr) return tree;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name[0] == '.') continue;  // RunTool's own files
        const std::string rel = under + "/" + name;
        const struct stat st = Lstat(root + rel);
        if (S_ISDIR(st.st_mode)) {
            tree[rel] = "(dir)";
            for (const auto& sub : Tree(root, rel)) tree.insert(sub);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096] = {};
            tree[rel] = "-> " + std::string(target, size_t(::readlink((root + rel).c_str(), target,
                                                                      sizeof target - 1)));
        } else {
            tree[rel] = ReadText(root + rel);
        }
    }
    ::closedir(dir);
    return tree;
}

struct DoorCase {
    const char* name;
    std::vector<std::string> args;  // "@" is replaced by the scratch directory
    int exitCode;
    std::string message;  // "@" likewise
};

std::string Expand(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
    return text;
}

class OutputDoor : public ::testing::TestWithParam<DoorCase> {};

// An output that is an input, another output or a file of the report is
// refused before any work, and every file stays byte for byte as it was.
TEST_P(OutputDoor, RefusedBeforeAnyWorkWithNothingChanged) {
    const DoorCase& c = GetParam();
    ScratchDir dir;
    WriteBytes(dir / "v.pgm", kIn);
    WriteBytes(dir / "v.nv12", std::vector<uint8_t>(3 * 384, 50));
    WriteBytes(dir / "o.nv12", {1, 2, 3});
    ASSERT_EQ(::mkdir((dir / "rr").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0777), 0);
    WriteBytes(dir / "rr/curve.png", kIn);  // a PGM, whatever its name
    ASSERT_EQ(::symlink("v.pgm", (dir / "link.json").c_str()), 0);
    const std::map<std::string, std::string> before = Tree(dir.path());
    std::vector<std::string> args;
    for (const auto& arg : c.args) args.push_back(Expand(arg, dir.path()));
    const ToolRun run = RunTool(dir, args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, "vornswproc: " + Expand(c.message, dir.path()) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Tree(dir.path()), before);
}

const std::vector<std::string> kRaw = {"gtm", "--adaptive", "--format", "nv12", "--size", "16x16"};

std::vector<std::string> Raw(std::vector<std::string> more) {
    std::vector<std::string> args = kRaw;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Conflicts, OutputDoor,
    ::testing::Values(
        DoorCase{"CsvIsTheInput",
                 {"stats", "@/v.pgm", "--csv", "@/v.pgm"},
                 2,
                 "--csv @/v.pgm is the input file @/v.pgm; write it to another file"},
        DoorCase{"JsonLinksToTheInput",
                 {"stats", "@/v.pgm", "--json", "@/link.json"},
                 2,
                 "--json @/link.json is the input file @/v.pgm; write it to another file"},
        DoorCase{"PlotIsTheInput",
                 {"stats", "@/rr/curve.png", "--plot", "@/rr/curve.png"},
                 2,
                 "--plot @/rr/curve.png is the input file @/rr/curve.png; write it to another "
                 "file"},
        DoorCase{"CsvAndJsonOneNewFile",
                 {"stats", "@/v.pgm", "--csv", "@/t.out", "--json", "@/sub/../t.out"},
                 2,
                 "--json @/sub/../t.out is the same file as --csv @/t.out; give each output its "
                 "own file"},
        DoorCase{"StatsIsTheInput", Raw({"@/v.nv12", "@/o.nv12", "--stats", "@/v.nv12"}), 2,
                 "--stats @/v.nv12 is the input file @/v.nv12; write it to another file"},
        DoorCase{"StatsIsTheInputEvenWithOverwrite",
                 Raw({"--overwrite", "@/v.nv12", "@/v.nv12", "--stats", "@/./v.nv12"}), 2,
                 "--stats @/./v.nv12 is the input file @/v.nv12; write it to another file"},
        DoorCase{"StatsIsTheOutput", Raw({"@/v.nv12", "@/o.nv12", "--stats", "@/o.nv12"}), 2,
                 "--stats @/o.nv12 is the same file as the output @/o.nv12; give each output its "
                 "own file"},
        DoorCase{"InputWhereTheReportWrites",
                 {"gtm", "--adaptive", "@/rr/curve.png", "@/o.pgm", "--report", "@/rr"},
                 2,
                 "@/rr/curve.png (written by --report @/rr) is the input file @/rr/curve.png; "
                 "give --report another folder"},
        DoorCase{"OutputWhereTheReportWrites",
                 {"gtm", "--adaptive", "@/v.pgm", "@/new/histogram.png", "--report", "@/new"},
                 2,
                 "@/new/histogram.png (written by --report @/new) is the same file as the output "
                 "@/new/histogram.png; give each output its own file"},
        DoorCase{"StatsWhereTheReportWrites",
                 Raw({"@/v.nv12", "@/o.nv12", "--report", "@/rr", "--stats", "@/rr/curve.svg"}), 2,
                 "@/rr/curve.svg (written by --report @/rr) is the same file as --stats "
                 "@/rr/curve.svg; give each output its own file"},
        DoorCase{"StatsIntoAFolder", Raw({"@/v.nv12", "@/o.nv12", "--stats", "@/rr"}), 4,
                 "cannot write @/rr: Is a directory"},
        DoorCase{"DescriptorNotOpen",
                 {"gtm", "--adaptive", "@/v.pgm", "/dev/fd/9"},
                 4,
                 "cannot write /dev/fd/9: Bad file descriptor"},
        DoorCase{"DescriptorOpenForReading",
                 {"gtm", "--adaptive", "@/v.pgm", "/dev/fd/0"},
                 4,
                 "cannot write /dev/fd/0: the descriptor is open for reading only"},
        DoorCase{"JsonIntoNoFolder",
                 {"stats", "@/v.pgm", "--json", "@/nodir/t.json"},
                 4,
                 "cannot write @/nodir/t.json: No such file or directory"}),
    [](const ::testing::TestParamInfo<DoorCase>& info) { return info.param.name; });

// ---- Links planted by another user --------------------------------------------

struct PlantedLinkCase {
    const char* name;
    uid_t linkOwner;    // of the link in the shared folder
    uid_t folderOwner;  // of the shared folder
    mode_t folderMode;
    const char* link;  // the link's name in the shared folder, and its target
    const char* to;    // "@" is the scratch directory
    const char* out;   // OUT, under the shared folder
    bool refused;
};

class PlantedLink : public ::testing::TestWithParam<PlantedLinkCase> {};

// A symlink in a sticky, world-writable folder (/tmp) is followed only when
// it is the caller's or the folder's owner's, as the kernel's
// protected_symlinks rule has it, whatever the machine's setting: a link
// another user planted there does not redirect the output, nor make a file
// where a dangling one points, nor lead through a folder.
TEST_P(PlantedLink, IsFollowedOnlyAsTheKernelRuleAllows) {
    const PlantedLinkCase& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link and a folder to another user";
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    WriteBytes(dir / "precious", {1, 2, 3});
    ASSERT_EQ(::chmod((dir / "precious").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
    const std::string shared = dir / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    const std::string link = shared + "/" + c.link;
    ASSERT_EQ(::symlink(Expand(c.to, dir.path()).c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    const ToolRun run = Gtm(dir, shared + "/" + c.out);
    if (c.refused) {
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(run.err, "vornswproc: cannot write " + shared + "/" + c.out +
                               ": not following the symlink " + link +
                               ": it lies in the sticky, world-writable folder " + shared +
                               " and belongs to neither this user nor the folder's owner (the "
                               "kernel's protected_symlinks rule)\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadBytes(dir / "precious"), (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.pgm", "precious", "real", "shared"}));
        EXPECT_TRUE(::rmdir((dir / "real").c_str()) == 0) << "something was written into real/";
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string written = std::string(c.to) == "@/precious" ? "precious" : "real/out.pgm";
        EXPECT_EQ(ReadBytes(dir / written), kOut);
    }
    EXPECT_TRUE(S_ISLNK(Lstat(link).st_mode));
}

constexpr uid_t kNobody = 65534;

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLink,
    ::testing::Values(PlantedLinkCase{"AnotherUsersLink", kNobody, 0, 01777, "out.pgm",
                                      "@/precious", "out.pgm", true},
                      PlantedLinkCase{"AnotherUsersDanglingLink", kNobody, 0, 01777, "out.pgm",
                                      "@/real/out.pgm", "out.pgm", true},
                      PlantedLinkCase{"AnotherUsersLinkToAFolder", kNobody, 0, 01777, "d", "@/real",
                                      "d/out.pgm", true},
                      PlantedLinkCase{"TheCallersOwnLink", 0, kNobody, 01777, "out.pgm",
                                      "@/precious", "out.pgm", false},
                      PlantedLinkCase{"TheFolderOwnersLink", kNobody, kNobody, 01777, "out.pgm",
                                      "@/precious", "out.pgm", false},
                      PlantedLinkCase{"AnotherUsersLinkInAFolderNotSticky", kNobody, 0, 0777,
                                      "out.pgm", "@/precious", "out.pgm", false},
                      PlantedLinkCase{"AnotherUsersLinkInAStickyFolderNotWorldWritable", kNobody, 0,
                                      01775, "d", "@/real", "d/out.pgm", false}),
    [](const ::testing::TestParamInfo<PlantedLinkCase>& info) { return info.param.name; });

// ---- Descriptors as outputs -----------------------------------------------------

struct DescriptorCase {
    const char* name;
    std::string script;  // bash; TOOL starts the tool on IN, GOT is the file to compare
    std::string before;  // what GOT holds before the output
};

class DescriptorOutput : public ::testing::TestWithParam<DescriptorCase> {};

// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are written
// through the descriptor as "-" is: into a pipe, or into a file at its
// offset, after what the shell wrote there, never replacing it; the tool's
// own lines make way for the output on stdout.
TEST_P(DescriptorOutput, IsWrittenThroughTheDescriptor) {
    const DescriptorCase& c = GetParam();
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    std::string script = "TOOL() { " + ToolCommand() + " \"$@\"; }; IN=" + Quote(dir / "in.pgm") +
                         "; GOT=" + Quote(dir / "got") + "; " + c.script;
    const int status = std::system(("bash -c " + Quote(script)).c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.script;
    std::vector<uint8_t> expected(c.before.begin(), c.before.end());
    expected.insert(expected.end(), kOut.begin(), kOut.end());
    EXPECT_EQ(ReadBytes(dir / "got"), expected);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"got", "in.pgm"}));
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, DescriptorOutput,
    ::testing::Values(
        DescriptorCase{"DevStdoutIntoAPipe", "TOOL gtm --adaptive $IN /dev/stdout | cat >$GOT", ""},
        DescriptorCase{"ProcessSubstitution",
                       "TOOL gtm --adaptive --quiet $IN >(cat >$GOT); wait $!", ""},
        DescriptorCase{"DevStdoutAfterWhatTheShellWrote",
                       "{ echo head; TOOL gtm --adaptive $IN /dev/stdout; } >$GOT", "head\n"},
        DescriptorCase{"DevStderr", "TOOL gtm --adaptive --quiet $IN /dev/stderr 2>$GOT", ""},
        DescriptorCase{"DevFdThree", "TOOL gtm --adaptive --quiet $IN /dev/fd/3 3>$GOT", ""},
        DescriptorCase{"ProcSelfFdAppended",
                       "echo head >$GOT; TOOL gtm --adaptive --quiet $IN /proc/self/fd/3 3>>$GOT",
                       "head\n"}),
    [](const ::testing::TestParamInfo<DescriptorCase>& info) { return info.param.name; });

// ---- Temporaries, modes and names ------------------------------------------------

// A 255-byte name, the longest a folder takes, new and replaced, written
// through an unnamed file and through a named temporary alike.
TEST(OutputPaths, LongestNameIsWrittenAndReplaced) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    const std::string name = std::string(251, 'n') + ".pgm";
    for (const char* prefix : {"", "env VORNSWPROC_TEST_NAMED_TEMPORARIES=1"}) {
        SCOPED_TRACE(prefix);
        for (int round = 0; round < 2; ++round) {
            WriteBytes(dir / name, {round == 0 ? uint8_t(1) : uint8_t(2)});
            const ToolRun run =
                RunToolAs(dir, prefix, {"gtm", "--adaptive", dir / "in.pgm", dir / name});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(ReadBytes(dir / name), kOut);
            EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.pgm", name}));
            ASSERT_EQ(::unlink((dir / name).c_str()), 0);
        }
    }
}

// A write-protected output in a folder the caller may write is refused as
// the shell's `>` refuses it, --overwrite or not, and stays as it was.
TEST(OutputPaths, WriteProtectedOutputIsRefusedAsTheShellRefusesIt) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    WriteBytes(dir / "out.pgm", {1, 2, 3});
    for (const char* name : {"in.pgm", "out.pgm"})
        ASSERT_EQ(::chmod((dir / name).c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // Root writes anything: the tool and the shell run as nobody then.
    std::string prefix, tool;
    ScratchDir copy;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
        tool = CopyOfToolCommand(copy);
        ASSERT_FALSE(tool.empty());
    }
    const std::string shell =
        prefix + " sh -c " + Quote(": >" + Quote(dir / "out.pgm")) + " 2>/dev/null";
    ASSERT_NE(std::system(shell.c_str()), 0) << "the shell itself may write the file";
    struct Case {
        std::vector<std::string> args;
        std::string refused;
    };
    const Case cases[] = {
        {{"gtm", "--adaptive", dir / "in.pgm", dir / "out.pgm"}, dir / "out.pgm"},
        {{"gtm", "--adaptive", dir / "in.pgm", dir / "out.pgm", "--overwrite"}, dir / "out.pgm"},
        {{"gtm", "--adaptive", dir / "in.pgm", dir / "in.pgm", "--overwrite"}, dir / "in.pgm"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunToolAs(dir, prefix, c.args, tool);
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(run.err, "vornswproc: cannot write " + c.refused + ": Permission denied\n");
    }
    EXPECT_EQ(ReadBytes(dir / "out.pgm"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadBytes(dir / "in.pgm"), kIn);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.pgm", "out.pgm"}));
}

// The replacement has other content than the file that was trusted with
// set-user-ID and set-group-ID: it keeps the other permission bits only.
TEST(OutputPaths, ReplacedFileDropsSetIdBits) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    for (const bool named : {false, true}) {
        WriteBytes(dir / "out.pgm", {1, 2, 3});
        ASSERT_EQ(::chmod((dir / "out.pgm").c_str(), 06754), 0);
        const ToolRun run = RunToolAs(dir, named ? "env VORNSWPROC_TEST_NAMED_TEMPORARIES=1" : "",
                                      {"gtm", "--adaptive", dir / "in.pgm", dir / "out.pgm"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadBytes(dir / "out.pgm"), kOut);
        EXPECT_EQ(Lstat(dir / "out.pgm").st_mode & 07777, 0754u) << (named ? "named" : "unnamed");
    }
}

// A signal that ends the run after OUT was put in place says so; the exit
// code stays 128 + the signal's number.
TEST(OutputPaths, SignalAfterTheCommitSaysTheOutputIsWritten) {
    ScratchDir dir, logs;
    WriteBytes(dir / "in.pgm", kIn);
    const std::string out = dir / "out put.pgm";
    const std::string cmd = "exec " + ToolCommand() + " gtm --adaptive --quiet " +
                            Quote(dir / "in.pgm") + " " + Quote(out) + " 2>" + Quote(logs / "err");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("VORNSWPROC_TEST_STOP_AFTER_COMMIT", "1", 1);
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << ReadText(logs / "err");
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    ASSERT_EQ(::kill(child, SIGCONT), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(ReadText(logs / "err"),
              "vornswproc: ended by SIGTERM (the output '" + out + "' is written)\n");
    EXPECT_EQ(ReadBytes(out), kOut);
}

// A name is one quoted word wherever the tool prints it: a newline in it
// cannot make a line of its own, such as a false result.
TEST(OutputPaths, NameWithANewlinePrintsAsOneQuotedLine) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    const std::string report = dir / "x\nresult: SWResultSuccess (0)";
    const ToolRun run =
        RunTool(dir, {"gtm", "--gamma", "0", dir / "in.pgm", dir / "out.pgm", "--report", report});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(
        HasLine(run.out, "report: '" + dir.path() + "/x'$'\\n''result: SWResultSuccess (0)'"))
        << run.out;
    EXPECT_FALSE(HasLine(run.out, "result: SWResultSuccess (0)")) << run.out;
    EXPECT_TRUE(HasLine(run.out, "result: SWResultFailed (1)")) << run.out;
}

// The JSON table is JSON whatever the bytes of the input's name: a name
// that is not UTF-8 comes back, byte for byte, through Python's json and
// os.fsencode.
TEST(OutputPaths, StatsJsonOfANameThatIsNotUtf8ReadsBackInPython) {
    if (std::system("/usr/bin/python3 -c pass 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    ScratchDir dir;
    const std::string name = dir / "caf\xc3\xa9 \xff\xfe\n.pgm";
    WriteBytes(name, kIn);
    const ToolRun run = RunTool(dir, {"stats", name, "--json", dir / "t.json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string check =
        "import json, os, sys; rows = json.load(open(sys.argv[1], encoding='utf-8')); "
        "sys.exit(0 if os.fsencode(rows[0]['source']) == os.fsencode(sys.argv[2]) else 1)";
    const std::string cmd = "LC_ALL=C.UTF-8 /usr/bin/python3 -c " + Quote(check) + " " +
                            Quote(dir / "t.json") + " " + Quote(name);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadText(dir / "t.json");
}

// A side output that fails once OUT is in place has its own code, says that
// OUT is written, and the result line still comes only once OUT exists.
TEST(OutputPaths, StatsThatFailAfterTheOutputHaveTheirOwnCode) {
    ScratchDir dir;
    if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    WriteBytes(dir / "v.nv12", std::vector<uint8_t>(3 * 384, 50));
    const ToolRun run = RunTool(dir, Raw({dir / "v.nv12", dir / "o.nv12", "--stats", "/dev/full"}));
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_EQ(run.err, "vornswproc: cannot write /dev/full: No space left on device (the output " +
                           (dir / "o.nv12") + " is written)\n");
    EXPECT_TRUE(HasLine(run.out, kResult)) << run.out;
    EXPECT_EQ(ReadBytes(dir / "o.nv12").size(), 3u * 384u);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"o.nv12", "v.nv12"}));
}

// The same on a file system that fills up: a tmpfs of one page, mounted in
// a mount namespace of the run's own where that is permitted.
TEST(OutputPaths, StatsOnAFullFileSystemExitSevenWithTheOutputKept) {
    ScratchDir dir, logs;
    ASSERT_EQ(::mkdir((dir / "small").c_str(), 0777), 0);
    const size_t frames = 400;  // a table of about 30 KB
    WriteBytes(dir / "v.y8", std::vector<uint8_t>(frames * 256, 50));
    std::string tool = ToolCommand() + " gtm --adaptive --format y8 --size 16x16";
    for (const std::string& arg :
         {dir / "v.y8", dir / "o.y8", std::string("--stats"), dir / "small/s.csv"})
        tool += " " + Quote(arg);
    const std::string script = "mount -t tmpfs -o size=4k vorn-test " + Quote(dir / "small") +
                               " || exit 99; " + tool + " >" + Quote(logs / "out") + " 2>" +
                               Quote(logs / "err") + "; echo $? >" + Quote(logs / "rc") +
                               "; ls -A " + Quote(dir / "small") + " >" + Quote(logs / "left");
    const int status = std::system(("unshare -m sh -c " + Quote(script) + " 2>/dev/null").c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (needs unshare -m and mount)";
    EXPECT_EQ(ReadText(logs / "rc"), "7\n");
    EXPECT_EQ(ReadText(logs / "err"), "vornswproc: cannot write " + (dir / "small/s.csv") +
                                          ": No space left on device (the output " +
                                          (dir / "o.y8") + " is written)\n");
    EXPECT_TRUE(HasLine(ReadText(logs / "out"), kResult));
    EXPECT_EQ(ReadText(logs / "left"), "") << "a temporary file was left on the full file system";
    EXPECT_EQ(ReadBytes(dir / "o.y8"), std::vector<uint8_t>(frames * 256, 108));
}

TEST(OutputPaths, CurvePlotIsCheckedBeforeTheTableIsPrinted) {
    ScratchDir dir;
    const ToolRun run = RunTool(dir, {"curve", "--gamma", "2", "--plot", dir / "no/c.svg"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.err,
              "vornswproc: cannot write " + (dir / "no/c.svg") + ": No such file or directory\n");
    EXPECT_EQ(run.out, "");
}

struct StdoutCase {
    const char* name;
    std::vector<std::string> args;  // "@" is replaced by the scratch directory
    std::string message;            // "@" likewise
};

class FullStdout : public ::testing::TestWithParam<StdoutCase> {};

// Standard output is an output: a write to it that fails is exit 4 with the
// reason, whichever command wrote it, and no temporary file is left.
TEST_P(FullStdout, IsExitFourWithTheReason) {
    const StdoutCase& c = GetParam();
    if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchDir dir, logs;
    WriteBytes(dir / "in.pgm", kIn);
    std::string cmd = ToolCommand();
    for (const auto& arg : c.args) cmd += " " + Quote(Expand(arg, dir.path()));
    cmd += " >/dev/full 2>" + Quote(logs / "err");
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(ReadText(logs / "err"), "vornswproc: " + Expand(c.message, dir.path()) + "\n");
    for (const std::string& name : dir.List())
        EXPECT_EQ(name.find(".vornswproc-"), std::string::npos) << name;
}

const std::string kFull = "cannot write standard output: No space left on device";

INSTANTIATE_TEST_SUITE_P(
    Commands, FullStdout,
    ::testing::Values(StdoutCase{"CurveTable", {"curve", "--gamma", "2", "--quiet"}, kFull},
                      StdoutCase{"CurveCsv", {"curve", "--gamma", "2", "--csv", "--quiet"}, kFull},
                      StdoutCase{"StatsSummary", {"stats", "@/in.pgm"}, kFull},
                      StdoutCase{"StatsCsv", {"stats", "@/in.pgm", "--csv", "-"}, kFull},
                      StdoutCase{"StatsPlot", {"stats", "@/in.pgm", "--plot", "-"}, kFull},
                      StdoutCase{"GtmOutput", {"gtm", "--adaptive", "@/in.pgm", "-"}, kFull},
                      StdoutCase{"GtmLines",
                                 {"gtm", "--adaptive", "@/in.pgm", "@/out.pgm"},
                                 kFull + " (the output @/out.pgm is written)"},
                      StdoutCase{"LtmLines",
                                 {"ltm", "@/in.pgm", "@/out.pgm"},
                                 kFull + " (the output @/out.pgm is written)"}),
    [](const ::testing::TestParamInfo<StdoutCase>& info) { return info.param.name; });

// ---- Signals and readers that go away -------------------------------------------

struct SignalCase {
    const char* name;
    int signo;
    bool ignoredAtStart;  // as nohup or a background job leave it
    int exitCode;
};

class SignalInOpen : public ::testing::TestWithParam<SignalCase> {};

// The tool stops itself (a test hook) with its temporary file just made and
// not yet recorded for removal; the signal sent then must still remove it,
// or, when ignored since the start, leave the run to finish.
TEST_P(SignalInOpen, LeavesNoTemporaryAndHonoursAnInheritedIgnore) {
    const SignalCase& c = GetParam();
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed file");
        ScratchDir dir, logs;
        WriteBytes(dir / "in.pgm", kIn);
        const std::string cmd = "exec " + ToolCommand() + " gtm --adaptive --quiet " +
                                Quote(dir / "in.pgm") + " " + Quote(dir / "out.pgm") + " 2>" +
                                Quote(logs / "err");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.ignoredAtStart) ::signal(c.signo, SIG_IGN);
            ::setenv("VORNSWPROC_TEST_STOP_IN_OPEN", "1", 1);
            if (named) ::setenv("VORNSWPROC_TEST_NAMED_TEMPORARIES", "1", 1);
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status)) << ReadText(logs / "err");
        // A named temporary file is there while the process is stopped; an
        // unnamed one is not to be seen.
        const bool visible = named || !MakesUnnamedFiles(dir.path());
        EXPECT_EQ(dir.List().size(), visible ? 2u : 1u);
        ASSERT_EQ(::kill(child, c.signo), 0);
        ASSERT_EQ(::kill(child, SIGCONT), 0);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << ReadText(logs / "err");
        if (c.exitCode == 0) {
            EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.pgm", "out.pgm"}));
            EXPECT_EQ(ReadBytes(dir / "out.pgm"), kOut);
        } else {
            EXPECT_EQ(dir.List(), std::vector<std::string>{"in.pgm"});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInOpen,
                         ::testing::Values(SignalCase{"Term", SIGTERM, false, 128 + SIGTERM},
                                           SignalCase{"Int", SIGINT, false, 128 + SIGINT},
                                           SignalCase{"Hup", SIGHUP, false, 128 + SIGHUP},
                                           SignalCase{"HupUnderNohup", SIGHUP, true, 0},
                                           SignalCase{"IntInABackgroundJob", SIGINT, true, 0}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return info.param.name;
                         });

// Runs `pipeline` with `sh -c`; the tool's exit code is written to logs/rc
// by the pipeline itself.
int ExitCodeOf(const ScratchDir& logs, const std::string& pipeline) {
    EXPECT_EQ(std::system(pipeline.c_str()), 0) << pipeline;
    return std::atoi(ReadText(logs / "rc").c_str());
}

// 4 MiB of raw frames: far more than a pipe holds, so a reader that leaves
// early is certain to be gone while the tool still writes.
constexpr size_t kFrames = 16;
constexpr size_t kFrameBytes = 512 * 512;

TEST(BrokenPipe, ReaderOfTheOutputLeavingEndsTheRunWithNoTemporaries) {
    ScratchDir dir, logs;
    WriteBytes(dir / "in.y8", std::vector<uint8_t>(kFrames * kFrameBytes, 50));
    const std::string tool = ToolCommand() + " gtm --adaptive --format y8 --size 512x512 " +
                             Quote(dir / "in.y8") + " - --stats " + Quote(dir / "s.csv");
    const int code = ExitCodeOf(logs, "(" + tool + " 2>" + Quote(logs / "err") + "; echo $? >" +
                                          Quote(logs / "rc") + ") | head -c 10 >/dev/null");
    EXPECT_EQ(code, 4);
    EXPECT_EQ(ReadText(logs / "err"), "vornswproc: cannot write standard output: Broken pipe\n");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"in.y8"});
}

TEST(BrokenPipe, ReaderOfTheDiagnosticsLeavingNeverCostsTheOutput) {
    ScratchDir dir, logs;
    // Many small frames: --verbose prints two library lines for each.
    const size_t frames = 2000;
    WriteBytes(dir / "in.y8", std::vector<uint8_t>(frames * 256, 50));
    const std::string tool = ToolCommand() + " gtm --adaptive --verbose --format y8 --size 16x16 " +
                             Quote(dir / "in.y8") + " " + Quote(dir / "out.y8");
    const std::string rc = "; echo $? >" + Quote(logs / "rc") + ")";
    // Only stderr into the pipe: the run finishes as if nothing happened.
    EXPECT_EQ(ExitCodeOf(logs, "(" + tool + " 2>&1 >/dev/null" + rc + " | head -1 >/dev/null"), 0);
    EXPECT_EQ(ReadBytes(dir / "out.y8"), std::vector<uint8_t>(frames * 256, 108));
    ASSERT_EQ(::unlink((dir / "out.y8").c_str()), 0);
    // Both into the pipe: the output is still complete; the lines on stdout
    // that could not be written make it exit 4.
    EXPECT_EQ(ExitCodeOf(logs, "(" + tool + " 2>&1" + rc + " | head -1 >/dev/null"), 4);
    EXPECT_EQ(ReadBytes(dir / "out.y8"), std::vector<uint8_t>(frames * 256, 108));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.y8", "out.y8"}));
}

// ---- Inputs that are streams ---------------------------------------------------------

TEST(InputStreams, PipeIntoDashLikeAFrameProducer) {
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", kIn);
    // Several raw frames written in small pieces, as a producer such as
    // ffmpeg's rawvideo muxer does: frames are assembled across reads.
    std::vector<uint8_t> frames;
    for (uint8_t level : {50, 0, 255}) frames.insert(frames.end(), 384, level);  // nv12 16x16
    WriteBytes(dir / "in.nv12", frames);
    const std::string producer = "dd if=" + Quote(dir / "in.nv12") + " bs=100 status=none | ";
    const std::string raw = producer + ToolCommand() +
                            " gtm --adaptive --format nv12 --size 16x16 --jobs 2 - " +
                            Quote(dir / "out.nv12") + " >" + Quote(dir / "raw.txt");
    ASSERT_EQ(std::system(raw.c_str()), 0);
    const std::vector<uint8_t> out = ReadBytes(dir / "out.nv12");
    ASSERT_EQ(out.size(), frames.size());
    EXPECT_EQ(out[0], 108);
    EXPECT_EQ(out[384], 0);
    EXPECT_EQ(out[2 * 384 + 255], 255);
    EXPECT_EQ(out[300], 50);  // chroma passes unchanged
    EXPECT_TRUE(HasLine(ReadText(dir / "raw.txt"), "frames: 3"));
    // A PGM from a pipe, to a PGM on standard output.
    const std::string image = "cat " + Quote(dir / "in.pgm") + " | " + ToolCommand() +
                              " gtm --adaptive --quiet - - >" + Quote(dir / "out.pgm");
    ASSERT_EQ(std::system(image.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir / "out.pgm"), kOut);
}

TEST(InputStreams, StreamEndingInsideAFrameIsBadInput) {
    ScratchDir dir;
    WriteBytes(dir / "in.y8", std::vector<uint8_t>(256 + 100, 50));
    const std::string cmd = "cat " + Quote(dir / "in.y8") + " | " + ToolCommand() +
                            " gtm --adaptive --format y8 --size 16x16 - " + Quote(dir / "out.y8") +
                            " 2>" + Quote(dir / "err.txt");
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(ReadText(dir / "err.txt"),
              "vornswproc: standard input: input ended inside frame 1 (100 of 256 bytes)\n");
    EXPECT_FALSE(Exists(dir / "out.y8"));
}

}  // namespace
}  // namespace VornToolTest
