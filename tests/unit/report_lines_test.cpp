// The reader of the library's report lines that the tool and the GStreamer
// element share: what it keeps of each kind of line, in which order the lines
// may come, and the lines it must leave alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/report_lines.h"

namespace {

// Feeds sample log lines one by one to VornReportLinesAdd and checks the flags and texts that
// gather in one record. Values are compared as strings, because the reader keeps the digits as
// printed. A separate test covers VornReportLinesValue, which turns such a text into a float.
constexpr const char kStats[] =
    "[ERROR][SW_PROC] vornswprocess_tonemap.cpp:190 ComputeAdaptiveGTMparams() SWTonemap_stats "
    "mean luma: 50.000000, gain_factor: 2.000000, gamma_factor: 1.100000";
// Gain and gamma differ from those in kStats, so a case that uses both lines shows which one
// decided the curve.
constexpr const char kAdaptive[] =
    "[ERROR][SW_PROC] vornswprocess_tonemap.cpp:259 SWProcessApplyAdaptiveGTM() Applying GTM "
    "adaptive=1 width: 16, height: 16, stride: 16, gamma: 1.200000, gain: 2.500000";
// Has no source position before the message and a negative gamma, so the reader can rely neither
// on a fixed column nor on unsigned values.
constexpr const char kFixed[] =
    "[ERROR]Applying Fixed GTM, width: 4, height: 2, stride: 8, gamma: -0.500000, gain: 3.000000";

struct LinesCase {
    const char* name;
    std::vector<std::string> lines;
    // The curve is the gain and gamma pair. A statistics line alone sets hasCurve but not
    // hasApplied.
    bool hasMeanLuma, hasApplied, hasCurve;
    const char *meanLuma, *gain, *gamma;  // as the library printed them
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportLinesRead : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ReportLinesRead, KeepsTheValuesAsPrinted) {
    const LinesCase& c = GetParam();
    // Starts zeroed, with flags off and texts empty; the cases whose lines are all rejected expect
    // exactly this state afterwards.
    VornReportLines report = {};
    for (const std::string& line : c.lines) VornReportLinesAdd(&report, line.c_str());
    EXPECT_EQ(report.hasMeanLuma != 0, c.hasMeanLuma);
    EXPECT_EQ(report.hasApplied != 0, c.hasApplied);
    EXPECT_EQ(report.hasCurve != 0, c.hasCurve);
    EXPECT_STREQ(report.meanLuma, c.meanLuma);
    EXPECT_STREQ(report.gain, c.gain);
    EXPECT_STREQ(report.gamma, c.gamma);
}

// The parentheses matter: braces would choose the list constructor and give two characters, code
// 48 and '1'.
const std::string kLong(48, '1');  // one character more than a value may have

// A line counts whole or not at all. In BadLineAfterGood the mean luma 9 is readable, but the gain
// x spoils the line, so 50.000000 stays. An overlong value is refused rather than shortened, and
// drops the valid gamma beside it.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReportLinesRead,
    ::testing::Values(
        LinesCase{"StatsAlone", {kStats}, true, false, true, "50.000000", "2.000000", "1.100000"},
        LinesCase{"StatsThenApplied",
                  {kStats, kAdaptive},
                  true,
                  true,
                  true,
                  "50.000000",
                  "2.500000",
                  "1.200000"},
        // The applied line decides the curve in whichever order the two come.
        LinesCase{"AppliedThenStats",
                  {kAdaptive, kStats},
                  true,
                  true,
                  true,
                  "50.000000",
                  "2.500000",
                  "1.200000"},
        LinesCase{"FixedWithoutPrefix", {kFixed}, false, true, true, "", "3.000000", "-0.500000"},
        LinesCase{"ForeignLine", {"[ERROR]Applying LTM width: 4"}, false, false, false, "", "", ""},
        LinesCase{"MissingFields",
                  {"[ERROR]Applying Fixed GTM, width: 4"},
                  false,
                  false,
                  false,
                  "",
                  "",
                  ""},
        LinesCase{"NotANumber",
                  {"SWTonemap_stats mean luma: oops, gain_factor: 1.0, gamma_factor: 1.0",
                   "Applying Fixed GTM, width: 4, height: 2, stride: 8, gamma: 1.0x, gain: 1.0"},
                  false,
                  false,
                  false,
                  "",
                  "",
                  ""},
        LinesCase{
            "OverlongValue",
            {"SWTonemap_stats mean luma: " + kLong + ", gain_factor: 1.0, gamma_factor: 1.0",
             "Applying GTM adaptive=1 width: 1, height: 1, stride: 1, gamma: 1.0, gain: " + kLong},
            false,
            false,
            false,
            "",
            "",
            ""},
        // A bad line among good ones changes nothing they said.
        LinesCase{"BadLineAfterGood",
                  {kStats, "SWTonemap_stats mean luma: 9, gain_factor: x, gamma_factor: 1"},
                  true,
                  false,
                  true,
                  "50.000000",
                  "2.000000",
                  "1.100000"}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return info.param.name; });

TEST(ReportLinesValue, ReadsAValueAsScanfDoes) {
    EXPECT_EQ(VornReportLinesValue("1.100000"), 1.1f);
    EXPECT_EQ(VornReportLinesValue("-0.500000"), -0.5f);
    // The largest finite float printed in full: 39 digits, a point and 6 decimals make 46
    // characters, 47 with a minus sign, which is just within the length limit. It must not turn
    // into infinity.
    EXPECT_EQ(VornReportLinesValue("340282346638528859811704183484516925440.000000"),
              3.4028235e38f);
    // An empty text reads as zero, so only the has flags tell a missing value from a printed 0.
    EXPECT_EQ(VornReportLinesValue(""), 0.0f);
}

}  // namespace
