// The host stand-in for the system log: the stderr form of an entry, written
// in one write() so that concurrent lines cannot interleave.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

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

// Lines around the length the sink puts together on the stack (1280 bytes
// with the letter, the tag and the line end) and far beyond it, with an empty
// tag and text too: each the same line, in one write.
TEST(HostSinkTest, LinesOfAnyLengthAreWrittenWholeInOneWrite) {
    const VornHost::LogSink previous = VornHost::GetLogSink();
    VornHost::SetLogSink(VornHost::LogSink::Stderr);
    const size_t textLengths[] = {0, 1, 1023, 1270, 1271, 1272, 5000};
    for (size_t length : textLengths) {
        std::string text(length, 'x');
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
        for (const char* tag : {"Vorn", ""}) {
            const std::string out =
                CaptureStderr([&] { __android_log_write(5, tag, text.c_str()); });
            EXPECT_EQ(out, std::string("W/") + tag + ": " + text + "\n") << length;
            EXPECT_EQ(g_writes, 1) << length;
        }
    }
    VornHost::SetLogSink(previous);
}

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

// A thread's own sink takes exactly that thread's lines, synchronously, while
// other threads keep the process-wide sink; nested sinks restore each other.
TEST(ThreadLogSinkTest, TakesOnlyTheCallingThreadsLines) {
    const VornHost::LogSink previous = VornHost::GetLogSink();
    VornHost::SetLogSink(VornHost::LogSink::Capture);
    VornHost::TakeLogEntries();

    std::vector<std::vector<std::string>> perThread(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < perThread.size(); ++t) {
        threads.emplace_back([t, &perThread] {
            VornHost::ScopedThreadLogCapture capture;
            for (int i = 0; i < 50; ++i)
                __android_log_write(6, "Vorn", ("t" + std::to_string(t)).c_str());
            for (const auto& entry : capture.Take()) perThread[t].push_back(entry.text);
        });
    }
    __android_log_write(6, "Vorn", "main");
    for (auto& thread : threads) thread.join();

    for (size_t t = 0; t < perThread.size(); ++t)
        EXPECT_EQ(perThread[t], std::vector<std::string>(50, "t" + std::to_string(t)));
    const auto global = VornHost::TakeLogEntries();
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0].text, "main");
    VornHost::SetLogSink(previous);
}

TEST(ThreadLogSinkTest, NestsRestoresAndNeverRecurses) {
    const VornHost::LogSink previous = VornHost::GetLogSink();
    VornHost::SetLogSink(VornHost::LogSink::Capture);
    VornHost::TakeLogEntries();
    {
        VornHost::ScopedThreadLogCapture outer;
        {
            // A sink that logs from inside itself: that line must reach the
            // process-wide sink, not this sink again.
            int calls = 0;
            VornHost::ScopedThreadLogSink inner(
                [](void* context, int priority, const char*, const char* text) {
                    ++*static_cast<int*>(context);
                    EXPECT_EQ(priority, 5);
                    EXPECT_STREQ(text, "inner");
                    __android_log_write(6, "Vorn", "from the sink");
                },
                &calls);
            EXPECT_EQ(__android_log_write(5, "Vorn", "inner"), 5);
            EXPECT_EQ(calls, 1);
        }
        __android_log_write(4, nullptr, nullptr);
        const auto entries = outer.Take();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(VornHost::FormatLogLine(entries[0]), "I/: ");
    }
    EXPECT_EQ(VornHostGetThreadLogSink().function, nullptr);
    __android_log_write(6, "Vorn", "after");
    const auto global = VornHost::TakeLogEntries();
    ASSERT_EQ(global.size(), 2u);
    EXPECT_EQ(global[0].text, "from the sink");
    EXPECT_EQ(global[1].text, "after");
    VornHost::SetLogSink(previous);
}

}  // namespace

// Whether a line would reach a sink: the thread's own sink decides when it
// has one (no line for the discarding sink), the process-wide sink otherwise.
TEST(LoggableTest, NoSinkTakesALineOnlyUnderTheDiscardingOrTheSilentSink) {
    const VornHost::LogSink previous = VornHost::GetLogSink();
    const VornLogSinkFunction keep = [](void*, int, const char*, const char*) {
    };
    struct Case {
        VornHost::LogSink process;
        VornLogSinkFunction thread;
        int loggable;
    };
    const Case cases[] = {
        {VornHost::LogSink::Stderr, nullptr, 1},
        {VornHost::LogSink::Capture, nullptr, 1},
        {VornHost::LogSink::Silent, nullptr, 0},
        {VornHost::LogSink::Capture, VornHostDiscardLogLine, 0},
        {VornHost::LogSink::Silent, keep, 1},
    };
    for (const Case& c : cases) {
        VornHost::SetLogSink(c.process);
        const VornLogSink before = VornHostSetThreadLogSink(VornLogSink{c.thread, nullptr});
        for (int priority = 2; priority <= 7; ++priority)
            EXPECT_EQ(__android_log_is_loggable(priority, "Vorn", 2), c.loggable)
                << int(c.process) << " " << (c.thread != nullptr) << " " << priority;
        VornHostSetThreadLogSink(before);
    }
    // The discarding sink takes lines written to it anyway and drops them.
    VornHost::SetLogSink(VornHost::LogSink::Capture);
    VornHost::TakeLogEntries();
    {
        VornHost::ScopedThreadLogSink discard(VornHostDiscardLogLine, nullptr);
        EXPECT_EQ(__android_log_write(6, "Vorn", "dropped"), 7);
    }
    EXPECT_TRUE(VornHost::TakeLogEntries().empty());
    VornHost::SetLogSink(previous);
}
