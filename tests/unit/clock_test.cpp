// The date of a debug-file line, with the clock and the calendar conversion
// replaced by fixed values (see platform_wraps).
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform_wraps.h"
#include "test_support.h"

namespace {

using VornTest::g_clock;

// Months count from 0, so Calendar(2, 5, ...) is 5 March. The year 126 (counted from 1900),
// weekday 4 and day of the year 63 are constants that fit 5 March 2026; the other rows keep them
// too, since the expected stamps show none of them.
struct tm Calendar(int month, int day, int hour, int minute, int second) {
    struct tm t;
    // The platform's struct tm may hold more fields than are set below; clearing it first keeps
    // those from being indeterminate.
    std::memset(&t, 0, sizeof(t));
    t.tm_mon = month;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_year = 126;
    t.tm_wday = 4;
    t.tm_yday = 63;
    t.tm_isdst = 1;
    return t;
}

class ClockTest : public VornTest::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        // A fresh record drops any calendar value or failure flag of an earlier test before the
        // replacement is switched on.
        g_clock = VornTest::ClockRecord();
        g_clock.active = true;
    }
    void TearDown() override {
        g_clock = VornTest::ClockRecord();
        LoggedTest::TearDown();
    }

    // One line through the file sink alone.
    std::string FileLine(const char* text) {
        // open_memstream allocates this buffer and the test must free it. Pointer and size are
        // dependable only after a flush or close, so the string is built after fclose.
        char* data = nullptr;
        size_t size = 0;
        FILE* file = open_memstream(&data, &size);
        Vorn::LogConfig.logFile = file;
        Vorn::LogConfig.toSystemLog = 0;
        Vorn::Log::LogSystem(1, "%s", text);
        // Cleared before the stream is closed, so that the log configuration does not keep a
        // pointer to a closed file.
        Vorn::LogConfig.logFile = nullptr;
        fclose(file);
        std::string line(data, size);
        free(data);
        return line;
    }
};

// The calendar gives everything up to the seconds; microseconds gives the last three digits of the
// stamp.
struct StampCase {
    const char* name;
    struct tm calendar;
    long microseconds;
    const char* line;
};

class StampTest : public ClockTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(StampTest, PrintsMonthFromZeroAndTruncatedMilliseconds) {
    g_clock.calendar = GetParam().calendar;
    // This value fits none of the calendars: a stamp that took its seconds from the clock would
    // not match.
    g_clock.now.tv_sec = 1000;
    g_clock.now.tv_usec = GetParam().microseconds;
    // The milliseconds are microseconds / 1000, cut and padded to three digits: 42000 gives 042,
    // 1999 gives 001, and 999999 gives 999 without carrying into the seconds.
    EXPECT_EQ(FileLine("text"), GetParam().line);
    EXPECT_TRUE(TakeEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Times, StampTest,
    ::testing::Values(
        StampCase{"FifthOfMarch", Calendar(2, 5, 14, 3, 7), 42000, "02-05 14:03:07:042 text\n"},
        StampCase{"NewYear", Calendar(0, 1, 0, 0, 0), 0, "00-01 00:00:00:000 text\n"},
        StampCase{"LastMicrosecond", Calendar(11, 31, 23, 59, 59), 999999,
                  "11-31 23:59:59:999 text\n"},
        StampCase{"LeapSecond", Calendar(5, 30, 23, 59, 60), 1999, "05-30 23:59:60:001 text\n"}),
    [](const ::testing::TestParamInfo<StampCase>& info) { return std::string(info.param.name); });

// Seconds come from the calendar, microseconds from the clock.
TEST_F(ClockTest, GetDateTimeCopiesTheCalendarUnchanged) {
    g_clock.calendar = Calendar(2, 5, 14, 3, 7);
    // Deliberately not the calendar's 7, so the check on the seconds tells the two sources apart.
    g_clock.now.tv_sec = 59;
    g_clock.now.tv_usec = 123456;
    VornDateTime record;
    // A field that GetDateTime failed to set would keep this pattern, which matches none of the
    // expected values.
    std::memset(&record, 0x7F, sizeof(record));
    Vorn::OsUtils::GetDateTime(&record);
    EXPECT_EQ(record.seconds, 7);
    EXPECT_EQ(record.microseconds, 123456);
    EXPECT_EQ(record.minutes, 3);
    EXPECT_EQ(record.hours, 14);
    EXPECT_EQ(record.dayOfMonth, 5);
    EXPECT_EQ(record.month, 2);
    EXPECT_EQ(record.year, 126);
    EXPECT_EQ(record.weekday, 4);
    EXPECT_EQ(record.yearDay, 63);
    EXPECT_EQ(record.daylightSaving, 1);
}

// A failed clock or calendar query leaves the record as it was; the file
// line is written all the same, with a stamp of zeros.
TEST_F(ClockTest, FailedQueriesLeaveTheRecordAndStillWriteTheLine) {
    for (int failing = 0; failing < 2; ++failing) {
        // Pass 0 fails only the clock and pass 1 only the calendar conversion. A valid calendar is
        // set in both, so a stamp of 02-05 would show that a failure had been ignored.
        g_clock.clockFails = failing == 0;
        g_clock.calendarFails = failing == 1;
        g_clock.calendar = Calendar(2, 5, 14, 3, 7);
        VornDateTime record, before;
        std::memset(&record, 0x7F, sizeof(record));
        before = record;
        Vorn::OsUtils::GetDateTime(&record);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof(record)), 0) << failing;
        EXPECT_EQ(FileLine("text"), "00-00 00:00:00:000 text\n") << failing;
    }
}

}  // namespace
