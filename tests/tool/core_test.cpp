// The tool's library calls in-process: curves read back from the library,
// frames mapped on several threads, outputs that appear only when complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "commands/sequence.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/output_signals.h"
#include "tonemap/curve.h"
#include "tool_test_util.h"
#include "vorn/hostplatform.h"

namespace VornTool {
namespace {

using VornToolTest::ScratchDir;

// Turns captured entries into the text the library's log would print, in capture order, so tests
// can compare whole lines and their sequence.
std::vector<std::string> Lines(const std::vector<VornHost::LogEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& entry : entries) lines.push_back(VornHost::FormatLogLine(entry));
    return lines;
}

// Sets only the kind, gamma and gain. The remaining fields, inPlace among them, keep the defaults
// of ToneRequest.
ToneRequest Fixed(float gamma, float gain) {
    ToneRequest request;
    request.kind = ToneKind::FixedGtm;
    request.gamma = gamma;
    request.gain = gain;
    return request;
}

// Relies on a default-constructed ToneRequest asking for the adaptive curve; a change of that
// default would alter what these tests run.
ToneRequest Adaptive() {
    return ToneRequest{};
}

TEST(LibraryCurve, FixedCurveIsTheLibrarysTableOnARamp) {
    VornHost::ScopedLogCapture capture;
    ToneCurve curve{};
    double used = 0;
    // A fixed curve depends on gamma and gain alone, so the mean passed here is a plain 0.
    EXPECT_EQ(LibraryCurve(Fixed(2.2f, 1.0f), 0.0, &curve, &used), Vorn::SWResultSuccess);
    // Expected values are 255 * (x / 255)^(1 / 2.2) with the fraction dropped, not rounded: x =
    // 100 gives about 166.6 and is listed as 166, x = 1 gives about 20.5 and is listed as 20.
    const std::vector<std::pair<int, int>> points = {
        {0, 0},    {1, 20},    {2, 28},    {4, 38},    {16, 72},   {32, 99},
        {64, 136}, {100, 166}, {128, 186}, {192, 224}, {254, 254}, {255, 255}};
    for (const auto& p : points) EXPECT_EQ(curve[size_t(p.first)], p.second) << "x=" << p.first;
    // The line is compared whole, source position included. Its width of 256 and height of 1 show
    // that the curve was read back by mapping one row that holds the 256 levels.
    EXPECT_EQ(Lines(capture.Take()),
              std::vector<std::string>{
                  "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:305 SWProcessApplyFixedGTM() "
                  "Applying Fixed GTM, width: 256, height: 1, stride: 256, gamma: 2.200000, gain: "
                  "1.000000"});
}

TEST(LibraryCurve, FixedCurveKeepsTheFailedResultOfAGammaOfZero) {
    VornHost::ScopedLogCapture capture;
    ToneCurve curve{};
    // A null pointer for the used mean is accepted. The result is a failure, yet the curve is
    // still filled in, as the next two checks show.
    EXPECT_EQ(LibraryCurve(Fixed(0.0f, 2.0f), 0.0, &curve, nullptr), Vorn::SWResultFailed);
    // With a gamma of 0 only the gain of 2 shows in the output: 127 * 2 = 254 still fits, while
    // 128 * 2 = 256 is held at 255.
    EXPECT_EQ(curve[127], 254);
    EXPECT_EQ(curve[128], 255);
}

// One requested mean and what the library should make of it. An empty list of points leaves just
// the result, the used mean and the log line to be checked.
struct AdaptiveCase {
    double mean;
    double used;  // the mean of the plane the library measured
    std::vector<std::pair<int, int>> points;
    // The tail of the statistics line, after the prefix that the test adds itself.
    const char* statsLine;
};

class AdaptiveCurve : public ::testing::TestWithParam<AdaptiveCase> {};

TEST_P(AdaptiveCurve, LibraryMeasuresTheRequestedMean) {
    const AdaptiveCase& c = GetParam();
    VornHost::ScopedLogCapture capture;
    ToneCurve curve{};
    // Starts at a value no mean can have, so a call that leaves it unwritten fails the comparison
    // below.
    double used = -1;
    EXPECT_EQ(LibraryCurve(Adaptive(), c.mean, &curve, &used), Vorn::SWResultSuccess);
    EXPECT_DOUBLE_EQ(used, c.used);
    for (const auto& p : c.points) EXPECT_EQ(curve[size_t(p.first)], p.second) << "x=" << p.first;
    const std::vector<std::string> lines = Lines(capture.Take());
    // Stops the test here if a line is missing, since lines[0] is read next. Only that first line,
    // the statistics, is compared by text.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string("E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:190 "
                                    "ComputeAdaptiveGTMparams() SWTonemap_stats ") +
                            c.statsLine);
}

// In these cases the gain is 100 / mean held between 1 and 10, and the curve is 255 * (x * gain /
// 255)^(1 / gamma) with the fraction dropped. For mean 50, level 50 becomes 100 after the gain and
// 108 after gamma 1.1, and level 128 reaches 256 and is held at 255. The end cases use 32640, the
// sum of the levels 0 to 255: one ramp row among 65536 pixels that are otherwise 0 has the mean
// 32640 / 65536, about 0.498, and with the others at 255 it is that much below 255.
INSTANTIATE_TEST_SUITE_P(
    Means, AdaptiveCurve,
    ::testing::Values(
        AdaptiveCase{50.0,
                     50.0,
                     {{50, 108}, {127, 254}, {128, 255}},
                     "mean luma: 50.000000, gain_factor: 2.000000, gamma_factor: 1.100000"},
        AdaptiveCase{10.0,
                     10.0,
                     {{0, 0}, {1, 25}, {2, 41}, {10, 130}, {25, 251}, {26, 255}},
                     "mean luma: 10.000000, gain_factor: 10.000000, gamma_factor: 1.400000"},
        AdaptiveCase{
            33.0, 33.0, {}, "mean luma: 33.000000, gain_factor: 3.030303, gamma_factor: 1.400000"},
        // Fractional means are met to 1/65536.
        AdaptiveCase{
            66.5, 66.5, {}, "mean luma: 66.500000, gain_factor: 1.503759, gamma_factor: 1.100000"},
        // Beyond the ramp row's reach: the nearest reachable mean.
        AdaptiveCase{0.0,
                     32640.0 / 65536.0,
                     {{0, 0}, {10, 130}},
                     "mean luma: 1.000000, gain_factor: 10.000000, gamma_factor: 1.400000"},
        AdaptiveCase{255.0,
                     255.0 - 32640.0 / 65536.0,
                     {{0, 0}, {77, 77}, {255, 255}},
                     "mean luma: 254.501953, gain_factor: 1.000000, gamma_factor: 1.000000"}));

// The library's own curve at mean 50 would send 7 to 18 and 93 to 191. The mapping says 200 and
// 201, so the checks can tell which source an entry came from.
TEST(CurveOfMapping, PresentLevelsComeFromTheMappingOthersFromTheLibrary) {
    VornHost::ScopedLogCapture capture;
    // A plane of mean 50 whose mapping says 7 -> 200 (not what the library
    // would do): the present levels are taken as mapped.
    std::vector<uint8_t> in(100, 50), out(100, 108);
    // 7 and 93 add up to 100, the same as the two pixels of 50 they replace, so the absent levels
    // are still looked up at mean 50.
    in[0] = 7;
    in[1] = 93;  // keeps the mean at 50
    out[0] = 200;
    out[1] = 201;
    const ToneCurve curve = CurveOfMapping(Adaptive(), in, out);
    EXPECT_EQ(curve[7], 200);
    EXPECT_EQ(curve[93], 201);
    EXPECT_EQ(curve[50], 108);
    EXPECT_EQ(curve[127], 254);  // absent: the library's curve for mean 50
    EXPECT_EQ(curve[128], 255);
}

// ---- Frames on several threads ---------------------------------------------------

std::vector<uint8_t> Frames(const RawLayout& layout, size_t count) {
    // Fills whole frames, so luma padding and chroma get varied bytes too, and a test can notice
    // if the tool alters them.
    std::vector<uint8_t> data(size_t(layout.frameBytes) * count);
    uint32_t seed = 12345;
    for (size_t i = 0; i < data.size(); ++i) {
        // A generator with a fixed seed gives the same bytes on every run. The unsigned arithmetic
        // wraps modulo 2^32, which is well defined.
        seed = seed * 1103515245u + 12345u;
        // Each frame darker or brighter, so the adaptive curves differ.
        const size_t frame = i / size_t(layout.frameBytes);
        // The modulus runs from 20 for frame 0 to 229 for frame 19 and then starts over, so the
        // largest level is 228 and fits in a byte. The upper bits of the seed are used because the
        // low bits of such a generator repeat after short periods.
        data[i] = uint8_t((seed >> 16) % (20 + 11 * (frame % 20)));
    }
    return data;
}

// Runs a raw file through RunSequence with every frame's report collected.
SequenceOutcome RunFrames(const ScratchDir& dir, const RawLayout& layout,
                          const ToneRequest& request, const std::vector<uint8_t>& in,
                          const std::string& out, int jobs, std::vector<FrameReport>* reports) {
    // Rewrites the same input file on each call, so runs that share a folder need different output
    // names to be compared afterwards.
    VornToolTest::WriteBytes(dir / "in.yuv", in);
    SequenceJob job;
    job.inPath = dir / "in.yuv";
    job.outPath = out;
    job.layout = layout;
    job.request = request;
    job.jobs = jobs;
    job.wantOutputMean = true;
    // The reports are appended without a lock and in the order of the calls. This depends on
    // RunSequence calling back for one frame at a time, with several jobs as well.
    job.onFrame = [reports](const FrameReport& frame) {
        reports->push_back(frame);
    };
    return RunSequence(job);
}

TEST(RunSequence, ParallelRunEqualsSerialRunAndKeepsChroma) {
    RawLayout layout;
    std::string error;
    // The luma stride of 34 leaves 4 padding bytes after the 30 pixels of a row, which the checks
    // below treat apart from the pixels.
    ASSERT_TRUE(MakeRawLayout(RawFormat::Nv12, 30, 10, 34, &layout, &error)) << error;
    // More frames than the 8 jobs, and not a multiple of them: 37 is 4 * 8 + 5, so jobs have to
    // take further frames and the last round is a partial one.
    const size_t count = 37;
    const std::vector<uint8_t> in = Frames(layout, count);
    ScratchDir dir;
    for (bool inPlace : {false, true}) {
        ToneRequest request = Adaptive();
        request.inPlace = inPlace;
        std::vector<FrameReport> serialReports, parallelReports;
        const SequenceOutcome serialRun =
            RunFrames(dir, layout, request, in, dir / "serial", 1, &serialReports);
        const SequenceOutcome parallelRun =
            RunFrames(dir, layout, request, in, dir / "parallel", 8, &parallelReports);
        ASSERT_EQ(serialRun.exitCode, 0) << serialRun.message;
        ASSERT_EQ(parallelRun.exitCode, 0) << parallelRun.message;
        EXPECT_EQ(parallelRun.frames, count);
        const std::vector<uint8_t> serial = VornToolTest::ReadBytes(dir / "serial");
        const std::vector<uint8_t> parallel = VornToolTest::ReadBytes(dir / "parallel");
        // The detailed checks below index the serial output with offsets of the input, so the
        // sizes must match first. As the parallel output is compared with the serial one in full,
        // those checks hold for both.
        ASSERT_EQ(serial.size(), in.size());
        EXPECT_TRUE(serial == parallel) << "inPlace " << inPlace;
        // Each frame reported once, in order, with its own two library lines.
        ASSERT_EQ(parallelReports.size(), count);
        for (size_t f = 0; f < count; ++f) {
            const FrameReport& a = serialReports[f];
            const FrameReport& b = parallelReports[f];
            EXPECT_EQ(b.index, f);
            EXPECT_EQ(b.result, Vorn::SWResultSuccess);
            // Log lines have to stay with the frame that caused them, even while other frames are
            // being mapped at the same time.
            EXPECT_EQ(Lines(b.lines), Lines(a.lines)) << "frame " << f;
            ASSERT_EQ(b.lines.size(), 2u);
            EXPECT_TRUE(b.report.hasStats && b.report.hasApplied);
            EXPECT_EQ(b.report.meanLuma, a.report.meanLuma);
            EXPECT_EQ(b.outputMean, a.outputMean);
        }
        for (size_t f = 0; f < count; ++f) {
            // Start of frame f in both files; luma comes first at this offset and chroma follows
            // after lumaBytes.
            const size_t base = f * size_t(layout.frameBytes);
            // Chroma and the luma row padding are the input's; the output
            // mean is that of the mapped plane.
            EXPECT_TRUE(std::equal(in.begin() + long(base + layout.lumaBytes),
                                   in.begin() + long(base + layout.frameBytes),
                                   serial.begin() + long(base + layout.lumaBytes)));
            // Adds up only the visible pixels. The padding is compared with the input instead and
            // stays out of the mean, hence the division by 300, which is 30 * 10.
            uint64_t sum = 0;
            for (int32_t r = 0; r < layout.height; ++r) {
                for (int32_t c = layout.width; c < layout.lumaStride; ++c)
                    ASSERT_EQ(serial[base + size_t(r * layout.lumaStride + c)],
                              in[base + size_t(r * layout.lumaStride + c)]);
                for (int32_t c = 0; c < layout.width; ++c)
                    sum += serial[base + size_t(r * layout.lumaStride + c)];
            }
            EXPECT_DOUBLE_EQ(serialReports[f].outputMean, double(sum) / 300.0) << "frame " << f;
        }
    }
}

// The summary's "unchanged" is the first frame's, told without a copy of
// its planes kept; the planes come only when asked for (the report's), of
// the first frame or of the one named, whether mapped in place or not.
TEST(RunSequence, FirstFrameUnchangedIsToldWithoutKeepingItsPlanes) {
    RawLayout layout;
    std::string error;
    ASSERT_TRUE(MakeRawLayout(RawFormat::Y8, 16, 4, 20, &layout, &error)) << error;
    // A bright frame (the adaptive curve is the identity) and a dark one,
    // each with row padding that differs from its pixels.
    auto frame = [&](uint8_t pixel) {
        // The whole frame starts as 7 and only the visible pixels are overwritten, so the padding
        // stays 7. Counting it by mistake would show: a bright row would average (16 * 255 + 4 *
        // 7) / 20 = 205.4 instead of 255.
        std::vector<uint8_t> bytes(size_t(layout.frameBytes), 7);
        for (int32_t r = 0; r < layout.height; ++r)
            std::fill_n(bytes.begin() + r * layout.lumaStride, layout.width, pixel);
        return bytes;
    };
    // At mean 255 the gain and gamma are both 1, so the bright frame comes out as it went in. At
    // mean 40 the gain is 100 / 40 = 2.5, so the dark one changes.
    const std::vector<uint8_t> bright = frame(255), dark = frame(40);
    // Stands for the first frame when no frame is named; the last case names frame 0 outright and
    // expects the same outcome.
    constexpr uint64_t kFirst = SequenceJob::kFirstMapped;
    struct Case {
        bool brightFirst, inPlace, keep;
        uint64_t keepFrame;
    };
    ScratchDir dir;
    // The first four cases keep no planes and cross the frame order with inPlace. The others keep
    // planes, of the first frame by default or of frame 1 or 0 by number.
    for (const Case c : {Case{true, false, false, kFirst}, Case{true, true, false, kFirst},
                         Case{false, false, false, kFirst}, Case{false, true, false, kFirst},
                         Case{true, true, true, kFirst}, Case{false, false, true, kFirst},
                         Case{true, true, true, 1}, Case{false, true, true, 1},
                         Case{true, false, true, 1}, Case{false, true, true, 0}}) {
        SCOPED_TRACE(std::string(c.brightFirst ? "bright" : "dark") + " first, inPlace " +
                     std::to_string(c.inPlace) + ", keep " + std::to_string(c.keep) + " frame " +
                     std::to_string(c.keepFrame));
        std::vector<uint8_t> in = c.brightFirst ? bright : dark;
        const std::vector<uint8_t>& second = c.brightFirst ? dark : bright;
        in.insert(in.end(), second.begin(), second.end());
        VornToolTest::WriteBytes(dir / "in.y8", in);
        SequenceJob job;
        job.inPath = dir / "in.y8";
        job.outPath = dir / "out.y8";
        job.layout = layout;
        job.request.inPlace = c.inPlace;
        job.keepLuma = c.keep;
        job.keepFrame = c.keepFrame;
        // Two jobs for two frames, so the kept frame and the answer about the first one must not
        // depend on which is finished earlier.
        job.jobs = 2;
        const SequenceOutcome outcome = RunSequence(job);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.message;
        // Speaks of the first frame even in the cases where the planes of frame 1 are kept.
        EXPECT_EQ(outcome.firstUnchanged, c.brightFirst);
        if (!c.keep) {
            EXPECT_TRUE(outcome.keptLumaIn.empty());
            EXPECT_TRUE(outcome.keptLumaOut.empty());
            continue;
        }
        const size_t shown = c.keepFrame == kFirst ? 0 : size_t(c.keepFrame);
        EXPECT_EQ(outcome.keptFrame, shown);
        // The shown frame is bright when it is the first and bright comes first, or when it is the
        // second and dark comes first. For dark first and frame 1, both sides of the comparison
        // are false, which gives 255.
        EXPECT_EQ(outcome.keptReport.meanLuma, (shown == 0) == c.brightFirst ? 255.0f : 40.0f);
        const std::vector<uint8_t> out = VornToolTest::ReadBytes(dir / "out.y8");
        std::vector<uint8_t> packedIn, packedOut;
        // Kept planes are packed, so the expected ones are built from the 16 visible pixels of
        // each row, leaving out the 4 padding bytes.
        for (int32_t r = 0; r < layout.height; ++r) {
            const auto row =
                long(shown * size_t(layout.frameBytes) + size_t(r * layout.lumaStride));
            packedIn.insert(packedIn.end(), in.begin() + row, in.begin() + row + layout.width);
            packedOut.insert(packedOut.end(), out.begin() + row, out.begin() + row + layout.width);
        }
        // With inPlace the mapping overwrites its own input, so this holds only if the input plane
        // was copied before the frame was mapped.
        EXPECT_EQ(outcome.keptLumaIn, packedIn);
        EXPECT_EQ(outcome.keptLumaOut, packedOut);
    }
}

// Frames of 32 MiB leave room for one buffer set only at --jobs 1: every
// frame is read, mapped and written through the same buffers, none
// overwritten before it is written.
TEST(RunSequence, LargeFramesGoThroughOneBufferSet) {
    RawLayout layout;
    std::string error;
    ASSERT_TRUE(MakeRawLayout(RawFormat::Y8, 8192, 4096, 0, &layout, &error)) << error;
    const size_t frameBytes = size_t(layout.frameBytes);
    std::vector<uint8_t> in(3 * frameBytes);
    // The frames hold 40, 130 and 220, one level apiece, so a byte from the wrong frame is
    // recognisable after mapping.
    for (size_t f = 0; f < 3; ++f)
        std::fill_n(in.begin() + long(f * frameBytes), frameBytes, 40 + 90 * f);
    ScratchDir dir;
    VornToolTest::WriteBytes(dir / "in.y8", in);
    // Swapping with an empty vector releases the 96 MiB before the runs; clear() would keep the
    // capacity allocated.
    std::vector<uint8_t>().swap(in);
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "separate");
        SequenceJob job;
        job.inPath = dir / "in.y8";
        job.outPath = dir / "out.y8";
        job.layout = layout;
        job.request.kind = ToneKind::FixedGtm;
        job.request.gamma = 2.2f;
        job.request.inPlace = inPlace;
        const SequenceOutcome outcome = RunSequence(job);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.message;
        EXPECT_EQ(outcome.frames, 3u);
        const std::vector<uint8_t> out = VornToolTest::ReadBytes(dir / "out.y8");
        ASSERT_EQ(out.size(), 3 * frameBytes);
        // 40, 130 and 220 through gamma 2.2.
        const uint8_t expected[3] = {109, 187, 238};
        // Counts over the whole frame: a buffer refilled before it was written would leave 187
        // from the second frame where the first must be 109 throughout.
        for (size_t f = 0; f < 3; ++f) {
            const auto begin = out.begin() + long(f * frameBytes);
            EXPECT_EQ(std::count(begin, begin + long(frameBytes), expected[f]), long(frameBytes))
                << "frame " << f;
        }
    }
}

TEST(RunSequence, WithoutAnOutputTheFramesAreOnlyReported) {
    RawLayout layout;
    std::string error;
    ASSERT_TRUE(MakeRawLayout(RawFormat::Y8, 16, 16, 0, &layout, &error)) << error;
    ScratchDir dir;
    std::vector<FrameReport> reports;
    // The empty output path means that nothing is written, while the reports still carry the
    // output mean: at mean 50 the gain is 100 / 50 = 2 and level 50 maps to 108.
    const SequenceOutcome outcome =
        RunFrames(dir, layout, Adaptive(), std::vector<uint8_t>(3 * 256, 50), "", 2, &reports);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.message;
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_FLOAT_EQ(reports[2].report.gain, 2.0f);
    EXPECT_DOUBLE_EQ(reports[2].outputMean, 108.0);
    // Only the input is listed, so neither an output nor a temporary was created.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"in.yuv"});
}

TEST(RunSequence, RejectionStopsTheReaderOfAStalledStream) {
    // A producer that sent one frame and then waits: the rejected request
    // must end the run without waiting for more input.
    RawLayout layout;
    std::string error;
    ASSERT_TRUE(MakeRawLayout(RawFormat::Y8, 16, 16, 0, &layout, &error)) << error;
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Holding a write end open also keeps the reader from seeing end of file, so a further read
    // really blocks, as with a stalled producer.
    const int producer = ::open((dir / "fifo").c_str(), O_RDWR);  // does not wait for a reader
    ASSERT_GE(producer, 0);
    const std::vector<uint8_t> frame(256, 50);
    // A single frame of 256 bytes fits in the pipe's buffer, so this write returns although nobody
    // reads yet.
    ASSERT_EQ(::write(producer, frame.data(), frame.size()), 256);
    SequenceJob job;
    job.inPath = dir / "fifo";
    job.outPath = dir / "out.y8";
    job.layout = layout;
    job.request.kind = ToneKind::Ltm;
    job.request.gridX = 0;  // the library rejects it
    // The async policy starts the run on its own thread at once, which the timed wait below needs;
    // a deferred run would not begin until get(). The job is captured by reference and has to
    // outlive the run.
    auto run = std::async(std::launch::async, [&job] { return RunSequence(job); });
    const bool ended = run.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::close(producer);  // lets a reader that does wait end after all
    EXPECT_TRUE(ended) << "the run waited for the stalled producer";
    // Called after the producer is closed, so a run that did wait for input reaches end of file
    // and the test reports a failure instead of hanging.
    const SequenceOutcome outcome = run.get();
    EXPECT_EQ(outcome.exitCode, 5);
    // The rejected run leaves neither out.y8 nor a temporary next to the FIFO.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"fifo"});
}

// ---- Outputs ---------------------------------------------------------------------

// Sets the test hook that makes OutputFile use named temporaries while it lives.
class NamedTemporaries {
public:
    // The environment belongs to the whole process, so the object must be alive before the
    // OutputFile is opened. With on false the variable is left as it is.
    explicit NamedTemporaries(bool on) : on_(on) {
        if (on_) ::setenv("VORNSWPROC_TEST_NAMED_TEMPORARIES", "1", 1);
    }
    ~NamedTemporaries() {
        if (on_) ::unsetenv("VORNSWPROC_TEST_NAMED_TEMPORARIES");
    }

private:
    // Remembered so that the destructor unsets the variable only if this object set it.
    bool on_;
};

// Unnamed (O_TMPFILE) and named temporaries alike: the target appears
// whole on Commit, a new file and a replaced one, and nothing of an
// abandoned output stays.
TEST(OutputFile, TargetAppearsOnlyOnCommit) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed file");
        NamedTemporaries hook(named);
        ScratchDir dir;
        const std::string target = dir / "out.bin";
        // Number of directory entries expected while a file is being written: one for a named
        // temporary, which is also what is expected where the file system cannot make unnamed
        // files, and otherwise none.
        const size_t visible = named || !VornToolTest::MakesUnnamedFiles(dir.path()) ? 1 : 0;
        std::string error;
        {
            // Goes out of scope without Close or Commit, so the destructor alone has to discard
            // what was written.
            OutputFile file;
            ASSERT_TRUE(file.Open(target, &error)) << error;
            const uint8_t bytes[3] = {1, 2, 3};
            ASSERT_TRUE(file.Write(bytes, 3, &error));
            EXPECT_FALSE(VornToolTest::Exists(target));
            EXPECT_EQ(dir.List().size(), visible);
        }
        EXPECT_TRUE(dir.List().empty()) << "an abandoned output leaves nothing behind";
        // The second round puts other contents at the target first, so Commit has to replace an
        // existing file rather than create one.
        for (const bool replace : {false, true}) {
            if (replace) VornToolTest::WriteBytes(target, {9, 9});
            OutputFile file;
            ASSERT_TRUE(file.Open(target, &error)) << error;
            // The last byte is 0 in the first round and 1 in the second, so contents left over
            // from the earlier commit would not pass for the new ones.
            const uint8_t bytes[3] = {1, 2, replace};
            ASSERT_TRUE(file.Write(bytes, 3, &error));
            ASSERT_TRUE(file.Close(&error)) << error;
            // After Close the target is still untouched: it exists only in the round that placed
            // one beforehand.
            EXPECT_EQ(VornToolTest::Exists(target), replace);
            ASSERT_TRUE(file.Commit(&error)) << error;
            EXPECT_EQ(VornToolTest::ReadBytes(target), (std::vector<uint8_t>{1, 2, replace}));
            EXPECT_EQ(dir.List(), std::vector<std::string>{"out.bin"});
        }
    }
}

TEST(OutputFile, ReportsAnOutputItCannotPlace) {
    ScratchDir dir;
    std::string error;
    OutputFile missing;
    EXPECT_FALSE(missing.Open(dir / "no/such/dir/out.pgm", &error));
    EXPECT_EQ(error,
              "cannot write " + (dir / "no/such/dir/out.pgm") + ": No such file or directory");

    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0777), 0);
    OutputFile overDirectory;
    // A directory at the target is reported by Open, before time is spent on producing data that
    // could not be put in place.
    EXPECT_FALSE(overDirectory.Open(dir / "sub", &error));
    EXPECT_EQ(error, "cannot write " + (dir / "sub") + ": Is a directory");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"sub"});
}

TEST(OutputFile, SignalRemovesTheTemporaryOfAnInterruptedRun) {
    ScratchDir dir;
    // The signal is raised in a child process, so the handlers and the early exit do not touch the
    // test runner.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HandleSignals();
        OutputFile file;
        std::string error;
        const uint8_t bytes[4] = {1, 2, 3, 4};
        // Exit status 1 tells a failed setup apart from status 2, which would mean that raise()
        // returned. _exit leaves without running the child's copy of the test framework's exit
        // handlers.
        if (!file.Open(dir / "out.yuv", &error) || !file.Write(bytes, 4, &error)) ::_exit(1);
        ::raise(SIGTERM);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child has to end by exiting, not by being killed by the signal, which means that a
    // handler ran. The status follows the shell convention: 128 + 15 = 143.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    // Raising a signal does not unwind the stack, so the destructor of OutputFile had no part in
    // leaving the folder empty.
    EXPECT_TRUE(dir.List().empty());
}

TEST(ReadWholeFile, RefusesFilesAboveTheLimitBeforeReading) {
    ScratchDir dir;
    VornToolTest::WriteBytes(dir / "f", std::vector<uint8_t>(100, 1));
    std::vector<uint8_t> data;
    std::string error;
    // One byte over the limit is refused and the vector stays empty; a file of exactly the limit
    // is read below, so the limit itself is allowed.
    EXPECT_FALSE(ReadWholeFile(dir / "f", 99, &data, &error));
    EXPECT_EQ(error, (dir / "f") + " is 100 bytes, above the limit of 99");
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(ReadWholeFile(dir / "f", 100, &data, &error));
    EXPECT_EQ(data.size(), 100u);
    // A directory is refused with a message of its own, not with the one about size.
    EXPECT_FALSE(ReadWholeFile(dir.path(), 100, &data, &error));
    EXPECT_EQ(error, dir.path() + " is a directory");
}

}  // namespace
}  // namespace VornTool
