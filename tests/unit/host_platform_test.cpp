// The host stand-in for the system log: the stderr form of an entry, written
// in one write() so that concurrent lines cannot interleave.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "vorn/hostplatform.h"

namespace {

int g_countedFd = -1;
int g_writes = 0;

}  // namespace

// Interposes write() for the platform library, counting the calls made on
// the counted descriptor; the bytes go to the kernel unchanged.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (fd == g_countedFd) ++g_writes;
    return syscall(SYS_write, fd, data, size);
}

namespace {

// Runs `body` with fd 2 redirected into a pipe and returns what reached it.
template <typename Body>
std::string CaptureStderr(Body body) {
    int fds[2];
    if (pipe(fds) != 0) return "<pipe failed>";
    const int saved = dup(2);
    dup2(fds[1], 2);
    close(fds[1]);
    g_countedFd = 2;
    g_writes = 0;
    body();
    g_countedFd = -1;
    dup2(saved, 2);
    close(saved);
    std::string out;
    char chunk[512];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof(chunk))) > 0) out.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    return out;
}

struct LetterCase {
    int priority;
    char letter;
};

class StderrSinkTest : public ::testing::TestWithParam<LetterCase> {
protected:
    void SetUp() override {
        previous_ = VornHost::GetLogSink();
        VornHost::SetLogSink(VornHost::LogSink::Stderr);
    }
    void TearDown() override { VornHost::SetLogSink(previous_); }

private:
    VornHost::LogSink previous_ = VornHost::LogSink::Stderr;
};

TEST_P(StderrSinkTest, WritesOneLineInOneWrite) {
    const LetterCase& c = GetParam();
    const std::string text = "[ERROR][SW_PROC] a.cpp:1 F() message 100%";
    const std::string out =
        CaptureStderr([&] { __android_log_write(c.priority, "Vorn", text.c_str()); });
    EXPECT_EQ(out, std::string(1, c.letter) + "/Vorn: " + text + "\n");
    EXPECT_EQ(g_writes, 1);
}

INSTANTIATE_TEST_SUITE_P(Priorities, StderrSinkTest,
                         ::testing::Values(LetterCase{2, 'V'}, LetterCase{3, 'D'},
                                           LetterCase{4, 'I'}, LetterCase{5, 'W'},
                                           LetterCase{6, 'E'}, LetterCase{7, 'F'},
                                           LetterCase{1, '?'}, LetterCase{8, '?'}),
                         [](const ::testing::TestParamInfo<LetterCase>& info) {
                             return "Priority" + std::to_string(info.param.priority);
                         });

TEST(HostSinkTest, CaptureAndSilentWriteNothingToStderr) {
    const VornHost::LogSink previous = VornHost::GetLogSink();
    for (VornHost::LogSink sink : {VornHost::LogSink::Capture, VornHost::LogSink::Silent}) {
        VornHost::SetLogSink(sink);
        const std::string out = CaptureStderr([] { __android_log_write(6, "Vorn", "x"); });
        EXPECT_EQ(out, "");
    }
    const auto entries = VornHost::TakeLogEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(VornHost::FormatLogLine(entries[0]), "E/Vorn: x");
    VornHost::SetLogSink(previous);
}

}  // namespace
