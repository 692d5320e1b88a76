// OS utilities: system-log priorities, file names and bounded formatting.
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace VornTest;

// Checks the logging, file-name and bounded-print helpers with tables of cases, where one test
// body runs once for each row. The first suite reads its log entries back through the capture that
// LoggedTest installs before a test and drops after it, so it needs that fixture. The other two
// share no state and work only on their own parameters and a local buffer.
struct PriorityCase {
    uint32_t level;
    int priority;
};

// LoggedTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LogPriorityTest : public LoggedTest, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(LogPriorityTest, WritesTheTextUnderTheLevelsPriority) {
    Vorn::OsUtils::LogSystem(GetParam().level, "some text");
    const auto entries = TakeEntries();
    // Stops the test here on a wrong count, because the lines below index entries[0].
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].priority, GetParam().priority);
    EXPECT_EQ(entries[0].tag, "Vorn");
    EXPECT_EQ(entries[0].text, "some text");
}

// The last two levels would be negative if read as signed 32-bit numbers; they must still give 6,
// as 11 and 12 do.
INSTANTIATE_TEST_SUITE_P(Levels, LogPriorityTest,
                         ::testing::Values(PriorityCase{0, 3}, PriorityCase{1, 6},
                                           PriorityCase{2, 5}, PriorityCase{3, 4},
                                           PriorityCase{4, 4}, PriorityCase{5, 2},
                                           PriorityCase{6, 4}, PriorityCase{7, 5},
                                           PriorityCase{8, 4}, PriorityCase{9, 4},
                                           PriorityCase{10, 4}, PriorityCase{11, 6},
                                           PriorityCase{12, 6}, PriorityCase{0x80000000u, 6},
                                           PriorityCase{4294967295u, 6}),
                         [](const ::testing::TestParamInfo<PriorityCase>& info) {
                             return "Level" + std::to_string(info.param.level);
                         });

struct FileNameCase {
    const char* path;
    size_t offset;  // where the file name begins in the path
};

class FileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameTest, PointsAfterTheLastSlash) {
    const char* path = GetParam().path;
    // Compares addresses, not text: the result must point into the string passed in. For "a/b/c.x"
    // that is path + 4, the 'c'.
    EXPECT_EQ(Vorn::OsUtils::GetFileName(path), path + GetParam().offset);
    EXPECT_EQ(Vorn::Log::GetFileName(path), path + GetParam().offset);
}

// A trailing slash gives an empty name: "a/b/" yields offset 4, its terminator. A backslash does
// not separate folders.
INSTANTIATE_TEST_SUITE_P(Paths, FileNameTest,
                         ::testing::Values(FileNameCase{"a/b/c.x", 4}, FileNameCase{"c.x", 0},
                                           FileNameCase{"a/b/", 4}, FileNameCase{"/c", 1},
                                           FileNameCase{"", 0}, FileNameCase{"//", 2},
                                           FileNameCase{"a\\b.c", 0}));

// ---- Bounded formatting ----------------------------------------------------------------

struct PrintCase {
    const char* name;
    uint64_t size;  // as passed; the real buffer is always 64 bytes
    const char* text;
    int32_t result;
    const char* written;  // buffer content after the call; nullptr: untouched
};

class VSNPrintFTest : public ::testing::TestWithParam<PrintCase> {};

// Sizes of 2 GiB and more are compared whole, so a text that fits is not
// reported as cut. vsnprintf writes only the text and its terminator, so a
// small real buffer serves for any size larger than the text.
TEST_P(VSNPrintFTest, ReturnsLengthOrMinusOne) {
    const PrintCase& c = GetParam();
    char buffer[64];
    // The filler makes every byte the call leaves alone recognisable.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(Vorn::OsUtils::SNPrintF(buffer, c.size, "%s", c.text), c.result);
    if (c.written == nullptr) {
        // Compares all 64 bytes by length, since an untouched buffer has no terminator.
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), '#'));
    } else {
        EXPECT_STREQ(buffer, c.written);
        // The byte after the terminator must still be filler; for "abcdefg" that is index 8, the
        // first one outside a size of 8.
        EXPECT_EQ(buffer[std::strlen(c.written) + 1], '#');
    }
}

// Size zero returns the full length, 8, and writes nothing. Size4GiBPlus3 catches a size cut to 32
// bits: it would become 3, too small for "abc" and its terminator, and give -1.
INSTANTIATE_TEST_SUITE_P(
    Sizes, VSNPrintFTest,
    ::testing::Values(PrintCase{"Fits", 8, "abcdefg", 7, "abcdefg"},
                      PrintCase{"OneTooLong", 8, "abcdefgh", -1, "abcdefg"},
                      PrintCase{"MuchTooLong", 8, "abcdefghijklmnop", -1, "abcdefg"},
                      PrintCase{"SizeOne", 1, "a", -1, ""}, PrintCase{"EmptyText", 1, "", 0, ""},
                      PrintCase{"SizeZero", 0, "abcdefgh", 8, nullptr},
                      PrintCase{"Size2GiBMinus1", 0x7FFFFFFFull, "abc", 3, "abc"},
                      PrintCase{"Size2GiB", 0x80000000ull, "abc", 3, "abc"},
                      PrintCase{"Size4GiB", 1ull << 32, "abc", 3, "abc"},
                      PrintCase{"Size4GiBPlus3", (1ull << 32) + 3, "abc", 3, "abc"}),
    [](const ::testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

}  // namespace
