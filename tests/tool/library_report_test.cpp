// The summary the tool prints is parsed from the library's own lines: the
// parser is checked on what the library writes for each kind of call.
#include <gtest/gtest.h>

#include <vector>

#include "tonemap/library_report.h"
#include "tonemap/tone_request.h"
#include "vorn/hostplatform.h"

namespace VornTool {
namespace {

// One call to the library and what its log must yield. The last three numbers are the expected
// report fields; they are 0 where the call logs no line that carries them, so mean luma is 0 for a
// fixed curve and all three are 0 for Ltm.
struct ReportCase {
    const char* name;
    ToneRequest request;
    uint8_t level;  // the 16x16 plane is uniform
    bool hasStats;
    bool hasApplied;
    float meanLuma, gain, gamma;
};

// Adaptive cases keep the defaults of 1, so an expected gain of 2 or gamma of 1.1 can't be an echo
// of the request.
ToneRequest Request(ToneKind kind, float gamma = 1.0f, float gain = 1.0f) {
    ToneRequest request;
    request.kind = kind;
    request.gamma = gamma;
    request.gain = gain;
    return request;
}

class LibraryReportOfCall : public ::testing::TestWithParam<ReportCase> {};

TEST_P(LibraryReportOfCall, ReadsTheLinesOfThatCall) {
    const ReportCase& c = GetParam();
    std::vector<uint8_t> in(PlaneBytes(c.request.kind, 16, 16, 16), c.level), out(in.size());
    // Must be constructed before MapPlane and emptied after it, or the lines of the call are not
    // in what the parser gets. Only those lines are checked; the mapped bytes in out are not
    // compared.
    VornHost::ScopedThreadLogCapture capture;
    MapPlane(c.request, in.data(), in.size(), out.data(), out.size(), 16, 16, 16);
    const LibraryReport report = ParseLibraryReport(capture.Take());
    EXPECT_EQ(report.hasStats, c.hasStats);
    EXPECT_EQ(report.hasApplied, c.hasApplied);
    EXPECT_FLOAT_EQ(report.meanLuma, c.meanLuma);
    EXPECT_FLOAT_EQ(report.gain, c.gain);
    EXPECT_FLOAT_EQ(report.gamma, c.gamma);
}

// A black plane is expected to report mean luma 1, not 0, with gain 10. The closing lambda names
// each test after its case, so names must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Calls, LibraryReportOfCall,
    ::testing::Values(ReportCase{"AdaptiveDark", Request(ToneKind::AdaptiveGtm), 50, true, true,
                                 50.0f, 2.0f, 1.1f},
                      ReportCase{"AdaptiveBlack", Request(ToneKind::AdaptiveGtm), 0, true, true,
                                 1.0f, 10.0f, 1.4f},
                      ReportCase{"AdaptiveIdentity", Request(ToneKind::AdaptiveGtm), 255, true,
                                 true, 255.0f, 1.0f, 1.0f},
                      ReportCase{"Fixed", Request(ToneKind::FixedGtm, 2.2f, 1.5f), 50, false, true,
                                 0.0f, 1.5f, 2.2f},
                      // The failure line after the applied line changes nothing.
                      ReportCase{"FixedGammaZero", Request(ToneKind::FixedGtm, 0.0f, 2.0f), 50,
                                 false, true, 0.0f, 2.0f, 0.0f},
                      ReportCase{"LtmSaysNothing", Request(ToneKind::Ltm), 50, false, false, 0.0f,
                                 0.0f, 0.0f}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

TEST(LibraryReport, IgnoresForeignAndMalformedLines) {
    const int e = VORN_LOG_PRIORITY_ERROR;
    // The first line has a word where the number belongs, the second names a fixed curve but gives
    // no gain or gamma, and the third has another tag. None may set a flag.
    const LibraryReport report = ParseLibraryReport({
        {e, "Vorn", "[ERROR][SW_PROC] x.cpp:1 F() SWTonemap_stats mean luma: oops"},
        {e, "Vorn", "[ERROR][SW_PROC] x.cpp:2 F() Applying Fixed GTM, width: 4"},
        {e, "Other", "unrelated"},
    });
    EXPECT_FALSE(report.hasStats);
    EXPECT_FALSE(report.hasApplied);
}

}  // namespace
}  // namespace VornTool
