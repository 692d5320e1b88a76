// Several threads calling SWAlgoProcess at once, each on planes of its own,
// with the three operators mixed: every output must equal that of a serial
// run, and the log must hold each call's lines whole. Run under
// ThreadSanitizer this shows the calls share no unsynchronised state, the
// log and trace paths included.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "request_builder.h"
#include "vorn/hostplatform.h"
#include "vornlog.h"

namespace VornTest {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 25;
constexpr Geometry kGeometry{61, 23, 72};

// One worker's job: a request and the planes it works on, rebuilt from the
// same seed for every round so that each round must give the same bytes.
struct Job {
    Operator op;
    int32_t inPlace;
    uint8_t seed;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    RequestSet set;

    Job(Operator o, int32_t p, uint8_t s) : op(o), inPlace(p), seed(s) {}

    int32_t Run() {
        const size_t size = static_cast<size_t>(kGeometry.height) * kGeometry.stride;
        input.assign(size, 0);
        output.assign(size, 0xEE);
        for (size_t i = 0; i < size; ++i)
            input[i] = static_cast<uint8_t>((i * (seed | 1)) >> 3 ^ seed);
        set.Build(op, kGeometry, input.data(), output.data(), inPlace);
        if (op == Operator::Fixed) set.gtm.gamma = 0.4f + seed / 64.0f;
        return SWAlgoProcess(&set.request);
    }
};

struct Outcome {
    int32_t result;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    bool operator==(const Outcome& o) const {
        return result == o.result && input == o.input && output == o.output;
    }
};

Job MakeJob(int index) {
    const Operator ops[] = {Operator::Adaptive, Operator::Fixed, Operator::Ltm};
    return Job(ops[index % 3], index % 2, static_cast<uint8_t>(17 * index + 5));
}

std::vector<std::string> TakeLines() {
    std::vector<std::string> lines;
    for (const VornHost::LogEntry& e : VornHost::TakeLogEntries())
        lines.push_back(VornHost::FormatLogLine(e));
    std::sort(lines.begin(), lines.end());
    return lines;
}

class ConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLog_ = Vorn::LogConfig;
        savedTrace_ = Vorn::TraceConfig;
        // Verbose lines and error trace markers on: every sink is exercised.
        Vorn::LogConfig.groupMaskByLevel[Vorn::LogLevelVerbose] |= Vorn::LogGroupSWProc;
        Vorn::TraceConfig.traceErrors = 1;
        Vorn::TraceConfig.traceGroupMask = Vorn::LogGroupSWProc;
        VornHost::SetTraceTags(VornHost::kTraceTagCamera);
        VornHost::SetTraceCapture(true);
    }
    void TearDown() override {
        Vorn::LogConfig = savedLog_;
        Vorn::TraceConfig = savedTrace_;
        VornHost::SetTraceCapture(false);
        VornHost::TakeTraceEvents();
        VornHost::SetTraceTags(0);
        VornHost::ResetTrace();
    }

private:
    Vorn::LogConfigRecord savedLog_;
    Vorn::TraceConfigRecord savedTrace_;
};

TEST_F(ConcurrencyTest, MixedOperatorsMatchASerialRun) {
    VornHost::ScopedLogCapture capture;

    // Serial run: the expected outcome and log lines of every job.
    std::vector<Outcome> expected;
    std::vector<std::string> expectedLines;
    for (int t = 0; t < kThreads; ++t) {
        Job job = MakeJob(t);
        const int32_t result = job.Run();
        expected.push_back({result, job.input, job.output});
    }
    const std::vector<std::string> oneRound = TakeLines();
    for (int round = 0; round < kRounds; ++round)
        expectedLines.insert(expectedLines.end(), oneRound.begin(), oneRound.end());
    std::sort(expectedLines.begin(), expectedLines.end());
    const size_t serialTraceEvents = VornHost::TakeTraceEvents().size();

    ASSERT_GT(serialTraceEvents, 0u);
    // The trace system is set up afresh by whichever threads get there first.
    VornHost::SetTraceTags(VornHost::kTraceTagCamera);

    std::atomic<int> ready{0};
    std::vector<std::vector<Outcome>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ready, &seen] {
            Job job = MakeJob(t);
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                const int32_t result = job.Run();
                seen[t].push_back({result, job.input, job.output});
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(::testing::Message()
                     << "thread " << t << " (" << OperatorName(MakeJob(t).op) << ")");
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kRounds));
        for (int round = 0; round < kRounds; ++round)
            EXPECT_TRUE(seen[t][round] == expected[t]) << "round " << round;
    }
    EXPECT_EQ(TakeLines(), expectedLines);
    EXPECT_EQ(VornHost::TakeTraceEvents().size(), serialTraceEvents * kRounds);
}

}  // namespace
}  // namespace VornTest
