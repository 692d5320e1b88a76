// The LTM pass-through: its checks, the verbose line, and the copy of whole
// rows (gap bytes included) for every plane geometry.
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace VornTest;

// NaN compares false with everything, so a check of the form value <= 0 lets it through; the
// accept cases below rely on that.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Tests compare whole captured lines, so the priority letter, tag, source position and wording are
// all part of the expectation. This one line serves every failing input or tuning value, and a
// null record too.
const char kLine405[] =
    "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:405 SWProcessApplyLTM() Invalid inputs";
// The output image has its own line, which lets a test tell which of the two checks stopped the
// request.
const char kLine413[] =
    "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:413 SWProcessApplyLTM() Invalid output "
    "image";
// The missing space before clipLimit belongs to the expected text. The numbers are the values an
// unmodified LtmCase yields, with floats printed to six decimals.
const char kBaselineLine429[] =
    "V/Vorn: [ VERB][SW_PROC] vornswprocess_tonemap.cpp:429 SWProcessApplyLTM() Applying LTM "
    "width: 16, height: 16, stride: 16, contrastFactor: 1.000000, normalizedGrayPoint: "
    "0.500000,clipLimit: 2.000000, gridX: 8, gridY: 8";

// ---- Checks -----------------------------------------------------------------------

struct RejectCase {
    // Becomes the test's name suffix, so it must be unique within the suite and hold only letters,
    // digits and underscores.
    const char* name;
    // A plain function pointer, so the lambdas the macro builds can capture nothing; they reach
    // only their argument and namespace constants such as kInf.
    void (*mutate)(Vorn::SWProcLTMParams&);
    const char* line;
};

class LtmRejectTest : public LoggedTest, public ::testing::WithParamInterface<RejectCase> {};

// Planes on faulting pages: a rejected request touches no pixel. The verbose
// line is enabled and must not appear for a rejected request.
TEST_P(LtmRejectTest, ReportsFirstFailingCheckAndTouchesNoPixel) {
    EnableVerbose();
    NoAccessPage input, output;
    LtmCase c;
    auto params = MakeLtmParams(c, input.Get(), output.Get());
    // The fault is applied last, to an otherwise valid request, so the reported line can only come
    // from what the case changed.
    GetParam().mutate(params);
    EXPECT_EQ(ProcessLtm(params), Vorn::SWResultInvalidArg);
    // Comparing the whole list also proves that checking stops at the first failure: a second
    // error line or a verbose line would make the vectors differ.
    EXPECT_EQ(TakeLines(), std::vector<std::string>{GetParam().line});
}

// The statement becomes the lambda's body and must call the record p. A statement with a comma of
// its own needs parentheses, as in (p.gridY = 0, p.output.buffer = nullptr), or the preprocessor
// would split it into extra macro arguments.
#define LTM_CASE(name, statement, line)                         \
    RejectCase {                                                \
        name, [](Vorn::SWProcLTMParams& p) { statement; }, line \
    }

INSTANTIATE_TEST_SUITE_P(
    Checks, LtmRejectTest,
    ::testing::Values(
        LTM_CASE("NullInput", p.input.buffer = nullptr, kLine405),
        LTM_CASE("WidthZero", p.input.width = 0, kLine405),
        LTM_CASE("StrideZero", p.input.stride = 0, kLine405),
        LTM_CASE("HeightZero", p.input.height = 0, kLine405),
        LTM_CASE("ContrastZero", p.contrastFactor = 0.0f, kLine405),
        LTM_CASE("ContrastMinusZero", p.contrastFactor = -0.0f, kLine405),
        LTM_CASE("ContrastMinusOne", p.contrastFactor = -1.0f, kLine405),
        LTM_CASE("ContrastMinusInf", p.contrastFactor = -kInf, kLine405),
        LTM_CASE("GrayPointZero", p.normalizedGrayPoint = 0.0f, kLine405),
        LTM_CASE("GrayPointMinusZero", p.normalizedGrayPoint = -0.0f, kLine405),
        LTM_CASE("GrayPointMinusOne", p.normalizedGrayPoint = -1.0f, kLine405),
        LTM_CASE("GrayPointMinusInf", p.normalizedGrayPoint = -kInf, kLine405),
        LTM_CASE("ClipZero", p.clipLimit = 0.0f, kLine405),
        LTM_CASE("ClipMinusZero", p.clipLimit = -0.0f, kLine405),
        LTM_CASE("ClipMinusOne", p.clipLimit = -1.0f, kLine405),
        LTM_CASE("ClipMinusInf", p.clipLimit = -kInf, kLine405),
        LTM_CASE("GridXZero", p.gridX = 0, kLine405),
        LTM_CASE("GridXMinusOne", p.gridX = -1, kLine405),
        LTM_CASE("GridXMin", p.gridX = std::numeric_limits<int32_t>::min(), kLine405),
        LTM_CASE("GridYZero", p.gridY = 0, kLine405),
        LTM_CASE("GridYMinusOne", p.gridY = -1, kLine405),
        LTM_CASE("WidthZeroBeforeOutput", (p.input.width = 0, p.output.buffer = nullptr), kLine405),
        LTM_CASE("GridYZeroBeforeOutput", (p.gridY = 0, p.output.buffer = nullptr), kLine405),
        LTM_CASE("NullOutput", p.output.buffer = nullptr, kLine413)),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

using LtmTest = LoggedTest;

// Calls the entry point directly because there is no record to build. The null record must be
// caught before any field is read, and it shares the line of the input checks.
TEST_F(LtmTest, NullRecordIsRejected) {
    EXPECT_EQ(SWProcessApplyLTM(nullptr), Vorn::SWResultInvalidArg);
    EXPECT_EQ(TakeLines(), std::vector<std::string>{kLine405});
}

struct AcceptCase {
    const char* name;
    void (*mutate)(Vorn::SWProcLTMParams&);
};

class LtmAcceptTest : public LoggedTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(LtmAcceptTest, CopiesThePlaneSilently) {
    std::vector<uint8_t> input(256), output(256, 0);
    // Counts down from 255, so all 256 bytes differ and a byte copied to the wrong offset shows
    // up.
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(255 - i);
    const std::vector<uint8_t> inputBefore = input;
    LtmCase c;
    auto params = MakeLtmParams(c, input.data(), output.data());
    GetParam().mutate(params);
    EXPECT_EQ(ProcessLtm(params), Vorn::SWResultSuccess);
    EXPECT_EQ(output, input);
    EXPECT_EQ(input, inputBefore);
    EXPECT_TRUE(TakeLines().empty());
}

// Same rules as LTM_CASE: the record is called p, and comma expressions need parentheses. The
// baseline passes (void)p, which changes nothing and keeps the parameter used.
#define LTM_ACCEPT(name, statement)          \
    AcceptCase {                             \
        name, [](Vorn::SWProcLTMParams& p) { \
            statement;                       \
        }                                    \
    }

// 1e-45f rounds to the smallest subnormal float, which is still above zero and so accepted.
// OutputGeometryZero shows that the output's own width, height and stride are neither checked nor
// used: all 256 bytes are still copied by the input's geometry.
INSTANTIATE_TEST_SUITE_P(
    Values, LtmAcceptTest,
    ::testing::Values(LTM_ACCEPT("Baseline", (void)p),
                      LTM_ACCEPT("ContrastNaN", p.contrastFactor = kNaN),
                      LTM_ACCEPT("ContrastMinusNaN", p.contrastFactor = -kNaN),
                      LTM_ACCEPT("ContrastInf", p.contrastFactor = kInf),
                      LTM_ACCEPT("GrayPointNaN", p.normalizedGrayPoint = kNaN),
                      LTM_ACCEPT("GrayPointInf", p.normalizedGrayPoint = kInf),
                      LTM_ACCEPT("ClipNaN", p.clipLimit = -kNaN),
                      LTM_ACCEPT("ClipInf", p.clipLimit = kInf),
                      LTM_ACCEPT("TinyPositive", p.contrastFactor = 1e-45f),
                      LTM_ACCEPT("GridOne", (p.gridX = 1, p.gridY = 1)),
                      LTM_ACCEPT("OutputGeometryZero",
                                 (p.output.width = 0, p.output.height = 0, p.output.stride = 0))),
    [](const ::testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

// ---- The copy -----------------------------------------------------------------------

// Both planes sit in the middle of larger buffers. The copied block is
// [blockStart, blockStart + blockLength) relative to the plane's buffer; every
// other output byte must keep its sentinel.
struct CopyCase {
    const char* name;
    // Plays no part in the block length: 16 x 2 with stride 8 copies 2 x 8 = 16 bytes. Only zero
    // is refused, so a negative width still copies.
    int32_t width;
    int32_t height;
    int32_t stride;
    // Signed, since a negative stride puts the block's start before the plane's buffer.
    ptrdiff_t blockStart;
    size_t blockLength;
};

class LtmCopyTest : public LoggedTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(LtmCopyTest, CopiesHeightTimesStrideBytes) {
    const CopyCase& c = GetParam();
    // Must exceed the farthest reach before the plane, which is 16 bytes in the NegativeStride
    // case.
    constexpr size_t kMargin = 64;
    GuardedBuffer input(kMargin, 256, kMargin), output(kMargin, 256, kMargin);
    // The margins are filled too, because negative strides read from the one in front. As 31 is
    // odd, any 256 consecutive bytes are all different (7, 38, 69, ...), so a shifted copy cannot
    // match.
    for (size_t i = 0; i < input.AllSize(); ++i) input.All()[i] = static_cast<uint8_t>(i * 31 + 7);
    const std::vector<uint8_t> inputBefore(input.All(), input.All() + input.AllSize());
    LtmCase l;
    l.width = c.width;
    l.height = c.height;
    l.stride = c.stride;
    auto params = MakeLtmParams(l, input.Plane(), output.Plane());
    EXPECT_EQ(ProcessLtm(params), Vorn::SWResultSuccess);

    std::vector<uint8_t> expected(output.AllSize(), GuardedBuffer::kSentinel);
    for (size_t i = 0; i < c.blockLength; ++i) {
        // For NegativeStride this runs from 64 - 16 = 48 to 71: three rows of 8 bytes, at plane
        // offsets 0, -8 and -16. The negative start is converted to unsigned here, but the sum
        // wraps back to the right index as long as the margin is larger.
        const size_t at = kMargin + c.blockStart + i;
        // One index serves both buffers because their margins are equal.
        expected[at] = inputBefore[at];
    }
    EXPECT_EQ(std::vector<uint8_t>(output.All(), output.All() + output.AllSize()), expected);
    EXPECT_EQ(std::vector<uint8_t>(input.All(), input.All() + input.AllSize()), inputBefore);
}

// GapBytesIncluded has 3 pixels in a stride of 8, so each row brings 5 gap bytes along: 2 x 8 =
// 16. NegativeStrideBelowWidth starts at -(4 - 1) x 4 = -12 and covers 4 x 4 = 16 bytes, ending at
// offset 3.
INSTANTIATE_TEST_SUITE_P(
    Geometry, LtmCopyTest,
    ::testing::Values(CopyCase{"Baseline", 16, 16, 16, 0, 256},
                      CopyCase{"GapBytesIncluded", 3, 2, 8, 0, 16},
                      CopyCase{"StrideBelowWidth", 16, 2, 8, 0, 16},
                      CopyCase{"NegativeWidth", -5, 16, 16, 0, 256},
                      // Negative height: nothing to copy.
                      CopyCase{"NegativeHeight", 16, -3, 8, 0, 0},
                      CopyCase{"NegativeHeightAndStride", 16, -3, -8, 0, 0},
                      // Negative stride: the same whole rows, the last one
                      // lowest in memory, (height - 1) x |stride| before the
                      // buffer.
                      CopyCase{"NegativeStride", 16, 3, -8, -16, 24},
                      CopyCase{"NegativeStrideOneRow", 4, 1, -8, 0, 8},
                      CopyCase{"NegativeStrideBelowWidth", 16, 4, -4, -12, 16}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

struct InPlaceCase {
    // Any nonzero value counts as set, hence 2 and -1 among the cases.
    int32_t inPlace;
    // When false the output buffer is null, which is refused without the in-place flag but
    // accepted with it.
    bool outputGiven;
};

class LtmInPlaceTest : public LoggedTest, public ::testing::WithParamInterface<InPlaceCase> {};

// In place nothing is read or written: both planes sit on faulting pages.
TEST_P(LtmInPlaceTest, TouchesNeitherPlane) {
    NoAccessPage input, output;
    LtmCase c;
    c.inPlace = GetParam().inPlace;
    auto params = MakeLtmParams(c, input.Get(), GetParam().outputGiven ? output.Get() : nullptr);
    EXPECT_EQ(ProcessLtm(params), Vorn::SWResultSuccess);
    EXPECT_TRUE(TakeLines().empty());
}

// No name generator is given, so these tests are numbered 0 to 3 in the order listed.
INSTANTIATE_TEST_SUITE_P(Flags, LtmInPlaceTest,
                         ::testing::Values(InPlaceCase{1, false}, InPlaceCase{2, false},
                                           InPlaceCase{-1, false}, InPlaceCase{1, true}));

TEST_F(LtmTest, OutputSameAsInputLeavesThePlane) {
    std::vector<uint8_t> plane(256);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i ^ 0x5A);
    const std::vector<uint8_t> before = plane;
    LtmCase c;
    // The in-place flag is left alone here; only the equal pointers make input and output the same
    // plane.
    auto params = MakeLtmParams(c, plane.data(), plane.data());
    EXPECT_EQ(ProcessLtm(params), Vorn::SWResultSuccess);
    EXPECT_EQ(plane, before);
}

// ---- The verbose line -------------------------------------------------------------------

TEST_F(LtmTest, VerboseLineIsOffByDefault) {
    std::vector<uint8_t> input(256, 1), output(256, 0);
    LtmCase c;
    auto params = MakeLtmParams(c, input.data(), output.data());
    EXPECT_EQ(ProcessLtm(params), Vorn::SWResultSuccess);
    EXPECT_TRUE(TakeLines().empty());
}

// The debug file is an unbuffered stream whose writer looks at the output
// plane: the line must be written while the plane is still untouched.
struct PlaneObserver {
    const std::vector<uint8_t>* output;
    std::string text;
    // Starts true and can only turn false, so one late write is enough to fail the test.
    bool planeUntouchedAtWrite = true;
};

// Write callback of the custom stream. It keeps the text and looks for a nonzero byte in the
// output, which works because the test fills the output with 0 and the input with 9.
ssize_t ObserveWrite(void* cookie, const char* data, size_t size) {
    auto* observer = static_cast<PlaneObserver*>(cookie);
    observer->text.append(data, size);
    for (uint8_t byte : *observer->output)
        if (byte != 0) observer->planeUntouchedAtWrite = false;
    // Reports all bytes as taken; a smaller count would look like a failed write to the stream.
    return static_cast<ssize_t>(size);
}

TEST_F(LtmTest, VerboseLineComesOnceBeforeTheCopy) {
    EnableVerbose();
    std::vector<uint8_t> input(256, 9), output(256, 0);
    PlaneObserver observer{&output, {}, true};
    cookie_io_functions_t io = {nullptr, ObserveWrite, nullptr, nullptr};
    FILE* file = fopencookie(&observer, "w", io);
    ASSERT_NE(file, nullptr);
    // Must come before the first write to the stream. With buffering, the text could reach the
    // observer as late as fclose, after the copy, and the plane would no longer be zero.
    setvbuf(file, nullptr, _IONBF, 0);
    Vorn::LogConfig.logFile = file;

    LtmCase c;
    auto params = MakeLtmParams(c, input.data(), output.data());
    EXPECT_EQ(ProcessLtm(params), Vorn::SWResultSuccess);
    // The library's pointer is cleared before the stream is closed, so later log calls cannot
    // write to a closed file.
    Vorn::LogConfig.logFile = nullptr;
    fclose(file);

    const auto entries = TakeEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(VornHost::FormatLogLine(entries[0]), kBaselineLine429);
    EXPECT_EQ(entries[0].priority, 2);
    // A search rather than an equality, because the file's line also carries a time stamp in front
    // and a newline behind.
    EXPECT_NE(observer.text.find(entries[0].text), std::string::npos) << observer.text;
    EXPECT_TRUE(observer.planeUntouchedAtWrite);
    // Confirms that the copy did follow; without it, an untouched plane at write time would prove
    // nothing about order.
    EXPECT_EQ(output, input);
}

TEST_F(LtmTest, VerboseLineShowsTheRequestValues) {
    EnableVerbose();
    std::vector<uint8_t> input(64, 9), output(64, 0);
    LtmCase c;
    c.width = -5;
    c.height = 4;
    c.stride = 16;
    c.contrastFactor = kInf;
    c.normalizedGrayPoint = 0.25f;
    // Exactly representable as a float, so it prints as 1000000000.000000 with no rounding digits.
    c.clipLimit = 1e9f;
    c.gridX = 1;
    c.gridY = 2147483647;
    // In place allows the null output below and copies nothing, yet the verbose line is still
    // expected.
    c.inPlace = 3;
    auto params = MakeLtmParams(c, input.data(), nullptr);
    EXPECT_EQ(ProcessLtm(params), Vorn::SWResultSuccess);
    EXPECT_EQ(TakeLines(),
              std::vector<std::string>{
                  "V/Vorn: [ VERB][SW_PROC] vornswprocess_tonemap.cpp:429 SWProcessApplyLTM() "
                  "Applying LTM width: -5, height: 4, stride: 16, contrastFactor: inf, "
                  "normalizedGrayPoint: 0.250000,clipLimit: 1000000000.000000, gridX: 1, gridY: "
                  "2147483647"});
}

// Only bit 28 of level 5 opens the gate; other levels and bits do not.
TEST_F(LtmTest, VerboseGateIsBit28OfLevel5) {
    std::vector<uint8_t> input(256, 1), output(256, 0);
    LtmCase c;
    auto params = MakeLtmParams(c, input.data(), output.data());
    const struct {
        uint32_t level5;
        uint32_t others;
        size_t lines;
    } cases[] = {{0xEFFFFFFFu, 0xFFFFFFFFu, 0}, {1u << 28, 0, 1}, {0xFFFFFFFFu, 0, 1}};
    for (const auto& g : cases) {
        for (uint32_t level = 0; level < Vorn::kLogLevelCount; ++level)
            Vorn::LogConfig.groupMaskByLevel[level] = g.others;
        // Has to follow the loop, which also overwrites level 5.
        Vorn::LogConfig.groupMaskByLevel[5] = g.level5;
        EXPECT_EQ(ProcessLtm(params), Vorn::SWResultSuccess);
        // Taking the lines empties the capture, so each round counts only its own.
        EXPECT_EQ(TakeLines().size(), g.lines) << std::hex << g.level5;
    }
}

}  // namespace
