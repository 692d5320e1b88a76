// Signals and readers that go away: what the tool leaves behind and how it
// exits when it is interrupted while opening its output, started with a
// signal ignored, or writing into a pipe whose reader has left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image_io.h"
#include "tool_test_util.h"

namespace VornToolTest {
namespace {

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
    ScratchDir dir, logs;
    WriteBytes(dir / "in.pgm", Pgm(50));
    const std::string cmd = "exec " + ToolCommand() + " gtm --adaptive --quiet " +
                            Quote(dir / "in.pgm") + " " + Quote(dir / "out.pgm") + " 2>" +
                            Quote(logs / "err");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (c.ignoredAtStart) ::signal(c.signo, SIG_IGN);
        ::setenv("VORNSWPROC_TEST_STOP_IN_OPEN", "1", 1);
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << ReadText(logs / "err");
    // The temporary file is there while the process is stopped.
    ASSERT_EQ(dir.List().size(), 2u);
    ASSERT_EQ(::kill(child, c.signo), 0);
    ASSERT_EQ(::kill(child, SIGCONT), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << ReadText(logs / "err");
    if (c.exitCode == 0) {
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.pgm", "out.pgm"}));
        EXPECT_EQ(ReadBytes(dir / "out.pgm"), Pgm(108));
    } else {
        EXPECT_EQ(dir.List(), std::vector<std::string>{"in.pgm"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalInOpen,
    ::testing::Values(SignalCase{"Term", SIGTERM, false, 128 + SIGTERM},
                      SignalCase{"Int", SIGINT, false, 128 + SIGINT},
                      SignalCase{"Hup", SIGHUP, false, 128 + SIGHUP},
                      SignalCase{"HupUnderNohup", SIGHUP, true, 0},
                      SignalCase{"IntInABackgroundJob", SIGINT, true, 0}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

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
    const std::string tool = ToolCommand() +
                             " gtm --adaptive --format y8 --size 512x512 " + Quote(dir / "in.y8") +
                             " - --stats " + Quote(dir / "s.csv");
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

}  // namespace
}  // namespace VornToolTest
