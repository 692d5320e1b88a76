// The report path: log sinks, the debug-file line, the verbose gate and the
// trace markers of error reports.
#include <fenv.h>
#include <sys/time.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace VornTest;
using VornHost::TraceEvent;

const char kLine32Text[] =
    "[ERROR][SW_PROC] vornswprocess.cpp:32 SWAlgoProcess() Invalid input param";

// Trace events as "begin:<name>" and "end", for readable comparisons.
using Events = std::vector<std::string>;

Events TakeEvents() {
    Events out;
    for (const TraceEvent& e : VornHost::TakeTraceEvents())
        out.push_back(e.kind == TraceEvent::Begin ? "begin:" + e.name : "end" + e.name);
    return out;
}

Events Slice(const std::string& name) {
    return {"begin:" + name, "end"};
}

using LogTest = LoggedTest;

TEST_F(LogTest, LoadTimeConfiguration) {
    const uint32_t expectedMasks[Vorn::kLogLevelCount] = {
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t level = 0; level < Vorn::kLogLevelCount; ++level)
        EXPECT_EQ(Vorn::LogConfig.groupMaskByLevel[level], expectedMasks[level]) << level;
    EXPECT_EQ(Vorn::LogConfig.logFile, nullptr);
    EXPECT_EQ(Vorn::LogConfig.toSystemLog, 1u);
    EXPECT_EQ(Vorn::TraceConfig.traceGroupMask, 0u);
    EXPECT_EQ(Vorn::TraceConfig.traceErrors, 0u);
}

TEST_F(LogTest, ErrorReportWithDefaultConfiguration) {
    VornHost::SetTraceTags(VornHost::kTraceTagCamera);
    EXPECT_EQ(SWAlgoProcess(nullptr), Vorn::SWResultInvalidArg);
    const auto entries = TakeEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].priority, 6);
    EXPECT_EQ(entries[0].tag, "Vorn");
    EXPECT_EQ(entries[0].text, kLine32Text);
    EXPECT_EQ(VornHost::TraceSetupCount(), 0u);
    EXPECT_EQ(TakeEvents(), Events{});
}

// Error lines pass whatever the masks hold.
TEST_F(LogTest, ErrorLinesAreNotGatedByMasks) {
    const uint32_t level1Masks[] = {~Vorn::LogGroupSWProc, 0u};
    for (uint32_t mask : level1Masks) {
        Vorn::LogConfig.groupMaskByLevel[1] = mask;
        EXPECT_EQ(SWAlgoProcess(nullptr), Vorn::SWResultInvalidArg);
        EXPECT_EQ(TakeLines(), std::vector<std::string>{std::string("E/Vorn: ") + kLine32Text})
            << std::hex << mask;
    }
}

// With neither sink the format is not expanded: a "%s" whose value is not a
// valid text would fault if it were read.
TEST_F(LogTest, NoSinkWritesAndExpandsNothing) {
    const uint32_t switches[] = {0u, 2u, 0xFFFFFFFFu};
    for (uint32_t toSystemLog : switches) {
        Vorn::LogConfig.toSystemLog = toSystemLog;
        Vorn::Log::LogSystem(1, "%s", reinterpret_cast<const char*>(uintptr_t{16}));
        EXPECT_EQ(SWAlgoProcess(nullptr), Vorn::SWResultInvalidArg);
        EXPECT_TRUE(TakeEntries().empty()) << toSystemLog;
    }
}

// When the system log takes no line (the thread's discarding sink, or the
// host's silent sink) and there is no file, nothing is formatted: the "%s"
// of an invalid text would fault. A file still gets its line.
TEST_F(LogTest, NothingIsFormattedWhenTheSystemLogTakesNoLine) {
    const char* const invalidText = reinterpret_cast<const char*>(uintptr_t{16});
    {
        VornHost::ScopedThreadLogSink discard(VornHostDiscardLogLine, nullptr);
        Vorn::Log::LogSystem(1, "%s", invalidText);
        EXPECT_EQ(SWAlgoProcess(nullptr), Vorn::SWResultInvalidArg);
    }
    VornHost::SetLogSink(VornHost::LogSink::Silent);
    Vorn::Log::LogSystem(1, "%s", invalidText);
    VornHost::SetLogSink(VornHost::LogSink::Capture);
    EXPECT_TRUE(TakeEntries().empty());

    char* fileText = nullptr;
    size_t fileSize = 0;
    FILE* file = open_memstream(&fileText, &fileSize);
    ASSERT_NE(file, nullptr);
    Vorn::LogConfig.logFile = file;
    {
        VornHost::ScopedThreadLogSink discard(VornHostDiscardLogLine, nullptr);
        EXPECT_EQ(SWAlgoProcess(nullptr), Vorn::SWResultInvalidArg);
    }
    Vorn::LogConfig.logFile = nullptr;
    fclose(file);
    const std::string fileLine(fileText, fileSize);
    free(fileText);
    ASSERT_GT(fileLine.size(), 19u);
    EXPECT_EQ(fileLine.substr(19), std::string(kLine32Text) + "\n");
    EXPECT_TRUE(TakeEntries().empty());
}

TEST_F(LogTest, LongLineIsCutTo1023Characters) {
    std::string text(2000, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    char* fileText = nullptr;
    size_t fileSize = 0;
    FILE* file = open_memstream(&fileText, &fileSize);
    ASSERT_NE(file, nullptr);
    Vorn::LogConfig.logFile = file;
    Vorn::Log::LogSystem(1, "%s", text.c_str());
    Vorn::LogConfig.logFile = nullptr;
    fclose(file);
    const std::string fileLine(fileText, fileSize);
    free(fileText);

    const auto entries = TakeEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, text.substr(0, 1023));
    ASSERT_GT(fileLine.size(), 20u);
    EXPECT_EQ(fileLine.substr(19), text.substr(0, 1023) + "\n");
}

// A value holding conversion specifiers reaches both sinks as plain text: the
// finished line is never used as a format.
TEST_F(LogTest, ConversionsInValuesReachTheSinksVerbatim) {
    const char value[] = "100% %s %n %d %%";
    char* fileText = nullptr;
    size_t fileSize = 0;
    FILE* file = open_memstream(&fileText, &fileSize);
    ASSERT_NE(file, nullptr);
    Vorn::LogConfig.logFile = file;
    Vorn::Log::LogSystem(1, "[%s]", value);
    Vorn::LogConfig.logFile = nullptr;
    fclose(file);
    const std::string fileLine(fileText, fileSize);
    free(fileText);
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"E/Vorn: [100% %s %n %d %%]"});
    ASSERT_GT(fileLine.size(), 19u);
    EXPECT_EQ(fileLine.substr(19), "[100% %s %n %d %%]\n");
}

// The line's own formatting of %s, %d and %f (the C library's formatter is
// left for other conversions) gives vsnprintf's text exactly: values around
// the six decimals' ties, subnormals, the edge of the values it spells
// itself (2^32) and beyond, NaN and infinities, random float and double bit
// patterns, and a rounding mode other than to nearest.
TEST_F(LogTest, LinesAreTheCLibraryFormattersText) {
    const char kFormat[] = "[ERROR]%s %s:190 %s() mean luma: %f, gain: %f, n=%d %d%%";
    auto expectSameText = [&](double a, double b, int n) {
        char expected[Vorn::kLogLineSize];
        snprintf(expected, sizeof expected, kFormat, "[SW_PROC]", "file.cpp", "Fn", a, b, n,
                 -1 - n);
        Vorn::Log::LogSystem(1, kFormat, "[SW_PROC]", "file.cpp", "Fn", a, b, n, -1 - n);
        const auto entries = TakeEntries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].text, expected) << std::hexfloat << a << " " << b;
    };
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             80.0f,
                             1.1f,
                             0.0078125,   // 7812.5 millionths: a tie, rounded to even
                             0.0234375,   // 23437.5: rounded up to even
                             -0.0078125,  // a negative tie
                             0.0000005,
                             -0.0000004,
                             0x1p-149,
                             0x1p-1074,
                             0x1.fffffffffffffp+31,  // just below 2^32
                             0x1p32,
                             -0x1p32,
                             3.4028234663852886e38,
                             1e300,
                             __builtin_nan(""),
                             -__builtin_nan(""),
                             __builtin_inf(),
                             -__builtin_inf()};
    for (double v : values) expectSameText(v, 255.0f, 0);
    const int ints[] = {0, 1, -1, 16, 2147483647, -2147483647 - 1};
    for (int n : ints) expectSameText(1.5, 2.5, n);

    std::mt19937_64 rng(25);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = rng();
        float f;
        const uint32_t fbits = static_cast<uint32_t>(bits);
        std::memcpy(&f, &fbits, sizeof f);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Floats as the library passes them, and doubles near the range it spells itself.
        const double near = std::ldexp(1.0 + static_cast<double>(bits >> 12) * 0x1p-52,
                                       static_cast<int>(bits % 60) - 40);
        expectSameText(f, near, static_cast<int>(bits >> 32));
        if (i % 8 == 0) expectSameText(d, -near, 7);
    }

    const int modes[] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    for (int mode : modes) {
        ASSERT_EQ(fesetround(mode), 0);
        expectSameText(1.1f, 0.0234375, 3);
        expectSameText(-1.1f, 80.0f, 3);
        fesetround(FE_TONEAREST);
    }
}

// ---- The debug file line -------------------------------------------------------------

struct FileLine {
    std::string text;
    std::vector<VornHost::LogEntry> systemLog;
    struct tm before, after;
};

// Sends one error report with the given system-log switch into a memory
// stream and notes the local time around it.
// The local calendar now, read from the clock the library stamps with.
// time() may read a coarser clock that lags gettimeofday() by a tick, so
// just after a second begins it can still give the second before.
struct tm LocalNow() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    const time_t seconds = now.tv_sec;
    struct tm out;
    localtime_r(&seconds, &out);
    return out;
}

FileLine ReportToFile(uint32_t toSystemLog) {
    FileLine out;
    char* data = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&data, &size);
    Vorn::LogConfig.logFile = file;
    Vorn::LogConfig.toSystemLog = toSystemLog;
    out.before = LocalNow();
    SWAlgoProcess(nullptr);
    out.after = LocalNow();
    Vorn::LogConfig.logFile = nullptr;
    fclose(file);
    out.text.assign(data, size);
    free(data);
    out.systemLog = VornHost::TakeLogEntries();
    return out;
}

bool StampMatches(const std::smatch& m, const struct tm& t) {
    return std::stoi(m[1]) == t.tm_mon && std::stoi(m[2]) == t.tm_mday &&
           std::stoi(m[3]) == t.tm_hour && std::stoi(m[4]) == t.tm_min &&
           std::stoi(m[5]) == t.tm_sec;
}

TEST_F(LogTest, FileLineCarriesLocalTimeWithMonthFromZero) {
    const FileLine line = ReportToFile(0);
    const std::regex shape("^(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d):(\\d\\d\\d) (.*)\n$");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line.text, m, shape)) << line.text;
    EXPECT_TRUE(StampMatches(m, line.before) || StampMatches(m, line.after)) << line.text;
    EXPECT_LE(std::stoi(m[6]), 999);
    EXPECT_EQ(m[7].str(), kLine32Text);
    EXPECT_TRUE(line.systemLog.empty());
}

TEST_F(LogTest, BothSinksGetTheSameText) {
    const FileLine line = ReportToFile(1);
    ASSERT_EQ(line.systemLog.size(), 1u);
    EXPECT_EQ(line.systemLog[0].text, kLine32Text);
    ASSERT_GT(line.text.size(), 19u);
    EXPECT_EQ(line.text.substr(19), std::string(kLine32Text) + "\n");
}

TEST(DateTimeTest, FieldsAreTheLocalCalendarUnchanged) {
    VornDateTime record;
    const struct tm before = LocalNow();
    Vorn::OsUtils::GetDateTime(&record);
    const struct tm after = LocalNow();
    const auto matches = [&record](const struct tm& t) {
        return record.seconds == t.tm_sec && record.minutes == t.tm_min &&
               record.hours == t.tm_hour && record.dayOfMonth == t.tm_mday &&
               record.month == t.tm_mon && record.year == t.tm_year &&
               record.weekday == t.tm_wday && record.yearDay == t.tm_yday &&
               record.daylightSaving == t.tm_isdst;
    };
    EXPECT_TRUE(matches(before) || matches(after));
    EXPECT_GE(record.microseconds, 0);
    EXPECT_LE(record.microseconds, 999999);
}

// ---- Trace markers ---------------------------------------------------------------------

struct TraceCase {
    const char* name;
    uint64_t tags;
    bool slice;
};

class TraceMarkerTest : public LoggedTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceMarkerTest, ErrorReportOpensAndClosesOneSlice) {
    EnableErrorTrace(GetParam().tags);
    EXPECT_EQ(SWAlgoProcess(nullptr), Vorn::SWResultInvalidArg);
    EXPECT_EQ(TakeEvents(), GetParam().slice ? Slice("[ERROR]Invalid input param") : Events{});
    // The categories were looked up, which needs the trace system set up.
    EXPECT_GE(VornHost::TraceSetupCount(), 1u);
    EXPECT_EQ(TakeLines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Categories, TraceMarkerTest,
    ::testing::Values(
        TraceCase{"Camera", VornHost::kTraceTagCamera, true},
        TraceCase{"Hal", VornHost::kTraceTagHal, true},
        TraceCase{"CameraAndHal", VornHost::kTraceTagCamera | VornHost::kTraceTagHal, true},
        TraceCase{"Neither", ~(VornHost::kTraceTagCamera | VornHost::kTraceTagHal), false}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

struct TraceOffCase {
    const char* name;
    uint32_t traceErrors;
    uint32_t traceGroupMask;
};

class TraceOffTest : public LoggedTest, public ::testing::WithParamInterface<TraceOffCase> {};

// With error tracing off, the trace system is not even looked at.
TEST_P(TraceOffTest, NoMarkerAndNoSetup) {
    VornHost::SetTraceTags(VornHost::kTraceTagCamera | VornHost::kTraceTagHal);
    Vorn::TraceConfig.traceErrors = GetParam().traceErrors;
    Vorn::TraceConfig.traceGroupMask = GetParam().traceGroupMask;
    EXPECT_EQ(SWAlgoProcess(nullptr), Vorn::SWResultInvalidArg);
    EXPECT_EQ(TakeEvents(), Events{});
    EXPECT_EQ(VornHost::TraceSetupCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Switches, TraceOffTest,
                         ::testing::Values(TraceOffCase{"ErrorsTwo", 2, Vorn::LogGroupSWProc},
                                           TraceOffCase{"ErrorsZero", 0, 0xFFFFFFFFu},
                                           TraceOffCase{"Bit28Clear", 1, ~Vorn::LogGroupSWProc}),
                         [](const ::testing::TestParamInfo<TraceOffCase>& info) {
                             return std::string(info.param.name);
                         });

using TraceTest = LoggedTest;

TEST_F(TraceTest, MarkerWithoutAnyLogSink) {
    EnableErrorTrace(VornHost::kTraceTagCamera);
    Vorn::LogConfig.toSystemLog = 0;
    EXPECT_EQ(SWAlgoProcess(nullptr), Vorn::SWResultInvalidArg);
    EXPECT_EQ(TakeEvents(), Slice("[ERROR]Invalid input param"));
    EXPECT_TRUE(TakeEntries().empty());
}

// Trace texts take the message's own values, one slice per error report.
TEST_F(TraceTest, TraceTextsCarryTheMessageValues) {
    EnableErrorTrace(VornHost::kTraceTagHal);
    std::vector<uint8_t> input(256, 4), output(256, 0);
    GtmCase g;
    g.adaptive = 0;
    g.fixed = 1;
    g.gamma = 0.0f;
    g.gain = 2.0f;
    auto params = MakeGtmParams(g, input.data(), output.data());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultFailed);
    Events expected = Slice(
        "[ERROR]Applying Fixed GTM, width: 16, height: 16, stride: 16, gamma: 0.000000, gain: "
        "2.000000");
    for (const auto& e : Slice("[ERROR]Invalid values 0.000000 2.000000")) expected.push_back(e);
    EXPECT_EQ(TakeEvents(), expected);
}

TEST_F(TraceTest, AdaptiveLinesAreTracedToo) {
    EnableErrorTrace(VornHost::kTraceTagCamera);
    std::vector<uint8_t> input(256, 50), output(256, 0);
    GtmCase g;
    auto params = MakeGtmParams(g, input.data(), output.data());
    EXPECT_EQ(ProcessGtm(params), Vorn::SWResultSuccess);
    Events expected = Slice(
        "[ERROR]SWTonemap_stats mean luma: 50.000000, gain_factor: 2.000000, gamma_factor: "
        "1.100000");
    for (const auto& e : Slice("[ERROR]Applying GTM adaptive=1 width: 16, height: 16, stride: "
                               "16, gamma: 1.100000, gain: 2.000000"))
        expected.push_back(e);
    EXPECT_EQ(TakeEvents(), expected);
}

TEST_F(TraceTest, VerboseLineNeverTraces) {
    EnableErrorTrace(VornHost::kTraceTagCamera | VornHost::kTraceTagHal);
    EnableVerbose();
    std::vector<uint8_t> input(256, 1), output(256, 0);
    LtmCase c;
    auto params = MakeLtmParams(c, input.data(), output.data());
    EXPECT_EQ(ProcessLtm(params), Vorn::SWResultSuccess);
    EXPECT_EQ(TakeLines().size(), 1u);
    EXPECT_EQ(TakeEvents(), Events{});
    EXPECT_EQ(VornHost::TraceSetupCount(), 0u);
}

// A trace text longer than the 512-byte buffer names the slice by its first
// 511 characters; the log line keeps its own, longer cut.
TEST_F(TraceTest, LongTraceTextIsCutTo511Characters) {
    EnableErrorTrace(VornHost::kTraceTagCamera);
    const std::string value(700, 'q');
    VORN_REPORT_ERROR("LongReport", "[ERROR]%s %s:1 %s() %s", "[ERROR]%s", value.c_str());
    EXPECT_EQ(TakeEvents(), Slice(("[ERROR]" + value).substr(0, 511)));
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"E/Vorn: [ERROR][SW_PROC] log_trace_test.cpp:1 "
                                                    "LongReport() " +
                                                    value});
}

}  // namespace
