// vornswproc stats and gtm --stats: the per-frame table is the library's own
// report of each call, the gamma steps fall on the frames where the library
// changes its gamma, and the plot stays small and valid at 10,000 frames.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "files/output_signals.h"
#include "formats/image_io.h"
#include "picture_compare.h"
#include "tool_test_util.h"
#include "vorn/hostplatform.h"
#include "vorn/swprocessalgo.h"

namespace VornToolTest {
namespace {

using VornTool::Image;

const char* const kHeader = "frame,source,mean_luma,gain,gamma,output_mean,step,near_step";

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// The rows of a CSV table, each split into its fields; the header is checked.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    std::vector<std::string> lines = Split(csv, '\n');
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return {};
    EXPECT_EQ(lines[0], kHeader);
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 1; i < lines.size(); ++i) {
        rows.push_back(Split(lines[i], ','));
        EXPECT_EQ(rows.back().size(), 8u) << lines[i];
    }
    return rows;
}

std::string Fixed6(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

void WritePgm(const std::string& path, int32_t width, int32_t height,
              const std::vector<uint8_t>& pixels) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels = pixels;
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(VornTool::EncodePgm(image, &out, &error)) << error;
    WriteBytes(path, out);
}

// What the library itself says of an adaptive call on a packed plane: the
// three values of its statistics line, as it printed them, and the mean of
// the plane it wrote.
struct LibraryView {
    std::string meanLuma, gain, gamma, outputMean;
};

LibraryView AskLibrary(std::vector<uint8_t> plane, int32_t width, int32_t height) {
    std::vector<uint8_t> out(plane.size());
    Vorn::SWProcGTMParams params;
    std::memset(&params, 0, sizeof params);
    params.input.width = params.output.width = width;
    params.input.height = params.output.height = height;
    params.input.stride = params.output.stride = width;
    params.input.buffer = plane.data();
    params.output.buffer = out.data();
    params.adaptive = 1;
    Vorn::SWAlgoRequest request;
    std::memset(&request, 0, sizeof request);
    request.algoType = Vorn::SWAlgoGTM;
    request.params = &params;
    request.paramSize = VORN_SW_PARAM_SIZE;
    std::vector<VornHost::LogEntry> lines;
    {
        VornHost::ScopedThreadLogCapture capture;
        EXPECT_EQ(SWAlgoProcess(&request), Vorn::SWResultSuccess);
        lines = capture.Take();
    }
    LibraryView view;
    for (const auto& line : lines) {
        const size_t at = line.text.find("SWTonemap_stats mean luma: ");
        if (at == std::string::npos) continue;
        char mean[32], gain[32], gamma[32];
        EXPECT_EQ(std::sscanf(line.text.c_str() + at,
                              "SWTonemap_stats mean luma: %31[^,], gain_factor: %31[^,], "
                              "gamma_factor: %31s",
                              mean, gain, gamma),
                  3)
            << line.text;
        view = {mean, gain, gamma, ""};
    }
    EXPECT_FALSE(view.meanLuma.empty()) << "no statistics line";
    uint64_t sum = 0;
    for (uint8_t v : out) sum += v;
    view.outputMean = Fixed6(double(sum) / double(out.size()));
    return view;
}

// ---- Planes whose means straddle each step -------------------------------------------

struct StraddleCase {
    double mean;  // the plane's sum is the nearest whole number to mean x pixels
    const char* gamma;
    bool near;        // near_step under the default margin of 2
    bool nearNarrow;  // under --margin 0.02
};

// The gamma steps where the gain 100 / luma crosses 3, 2 and 1.5: at 33.33..,
// 50 and 66.66... Means of 33.3 and 66.7 plus or minus 0.01 lie on one side
// of their step each; the thirds plus or minus 0.01 straddle it, and only
// they are within 0.02 of it. 100 is where the gain stops falling, no step.
const StraddleCase kStraddle[] = {
    {33.29, "1.400000", true, false},
    {33.31, "1.400000", true, false},
    {100.0 / 3 - 0.01, "1.400000", true, true},
    {100.0 / 3 + 0.01, "1.200000", true, true},
    {49.99, "1.200000", true, true},
    {50.0, "1.100000", true, true},
    {50.01, "1.100000", true, true},
    {200.0 / 3 - 0.01, "1.100000", true, true},
    {200.0 / 3 + 0.01, "1.000000", true, true},
    {66.69, "1.000000", true, false},
    {66.71, "1.000000", true, false},
    {99.99, "1.000000", false, false},
    {100.01, "1.000000", false, false},
};

TEST(Stats, ValuesAreTheLibrarysOwnAtEachStep) {
    ScratchDir dir;
    constexpr int32_t kWidth = 200, kHeight = 150;  // 30000 pixels: a mean to 1/30000
    constexpr int64_t kPixels = int64_t{kWidth} * kHeight;
    std::vector<std::string> args = {"stats"};
    std::vector<std::vector<uint8_t>> planes;
    for (size_t i = 0; i < sizeof kStraddle / sizeof kStraddle[0]; ++i) {
        const int64_t sum = std::llround(kStraddle[i].mean * double(kPixels));
        const int64_t base = sum / kPixels, above = sum % kPixels;
        std::vector<uint8_t> plane(static_cast<size_t>(kPixels), static_cast<uint8_t>(base));
        for (int64_t p = 0; p < above; ++p) plane[size_t(p * kPixels / above)] = uint8_t(base + 1);
        const std::string path = dir / ("plane" + std::to_string(i) + ".pgm");
        WritePgm(path, kWidth, kHeight, plane);
        args.push_back(path);
        planes.push_back(plane);
    }
    args.insert(args.end(), {"--csv", "-"});
    const ToolRun run = RunTool(dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The table went to stdout, so the summary went to stderr.
    EXPECT_NE(run.err.find("frames: 13\n"), std::string::npos) << run.err;
    const auto rows = CsvRows(run.out);
    ASSERT_EQ(rows.size(), planes.size());
    std::string previousGamma;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("mean " + std::to_string(kStraddle[i].mean));
        const LibraryView library = AskLibrary(planes[i], kWidth, kHeight);
        const auto& row = rows[i];
        EXPECT_EQ(row[0], std::to_string(i));
        EXPECT_EQ(row[1], args[i + 1]);
        EXPECT_EQ(row[2], library.meanLuma);
        EXPECT_EQ(row[3], library.gain);
        EXPECT_EQ(row[4], library.gamma);
        EXPECT_EQ(row[4], kStraddle[i].gamma);
        EXPECT_EQ(row[5], library.outputMean);
        EXPECT_EQ(row[6], i > 0 && row[4] != previousGamma ? "1" : "0");
        EXPECT_EQ(row[7], kStraddle[i].near ? "1" : "0");
        previousGamma = row[4];
    }

    args.insert(args.end(), {"--margin", "0.02"});
    const ToolRun narrow = RunTool(dir, args);
    ASSERT_EQ(narrow.exitCode, 0) << narrow.err;
    const auto narrowRows = CsvRows(narrow.out);
    ASSERT_EQ(narrowRows.size(), planes.size());
    for (size_t i = 0; i < narrowRows.size(); ++i)
        EXPECT_EQ(narrowRows[i][7], kStraddle[i].nearNarrow ? "1" : "0") << i;
}

// ---- A sequence that rises through every step ----------------------------------------

// 101 uniform 32x16 frames of the values 20 to 120, one raw y8 file.
std::string WriteRisingSequence(const ScratchDir& dir) {
    std::vector<uint8_t> frames;
    for (int v = 20; v <= 120; ++v) frames.insert(frames.end(), 32 * 16, uint8_t(v));
    const std::string path = dir / "rise.y8";
    WriteBytes(path, frames);
    return path;
}

std::vector<size_t> StepFrames(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> steps;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][6] == "1") steps.push_back(i);
    return steps;
}

TEST(Stats, RisingSequenceStepsAtThirtyFourFiftyAndSixtySeven) {
    ScratchDir dir;
    const std::string rise = WriteRisingSequence(dir);
    const std::vector<size_t> expected = {34 - 20, 50 - 20, 67 - 20};
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const ToolRun run = RunTool(
            dir, {"stats", "--format", "y8", "--size", "32x16", "--jobs", jobs, rise, "--csv",
                  dir / "rise.csv", "--json", dir / "rise.json", "--plot", dir / "rise.svg"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const auto rows = CsvRows(ReadText(dir / "rise.csv"));
        ASSERT_EQ(rows.size(), 101u);
        EXPECT_EQ(StepFrames(rows), expected);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][1], rise);
            EXPECT_EQ(rows[i][2], Fixed6(20.0 + double(i)));
        }
        EXPECT_NE(run.out.find("frames: 101\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("steps: 3\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("longest run without a step: 54 frames (frames 47 to 100)\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("  mean_luma       70.000000    20.000000   120.000000\n"),
                  std::string::npos)
            << run.out;

        // The JSON holds the same records.
        const std::string json = ReadText(dir / "rise.json");
        ASSERT_GE(json.size(), 4u);
        EXPECT_EQ(json.substr(0, 2), "[\n");
        EXPECT_EQ(json.substr(json.size() - 3), "\n]\n");
        EXPECT_NE(json.find("{\"frame\": 14, \"source\": \"" + rise +
                            "\", \"mean_luma\": 34.000000, \"gain\": 2.941176, "
                            "\"gamma\": 1.200000, \"output_mean\": " +
                            rows[14][5] + ", \"step\": 1, \"near_step\": 1}"),
                  std::string::npos);
        size_t records = 0, steps = 0;
        for (size_t at = json.find("{\"frame\""); at != std::string::npos;
             at = json.find("{\"frame\"", at + 1))
            ++records;
        for (size_t at = json.find("\"step\": 1"); at != std::string::npos;
             at = json.find("\"step\": 1", at + 1))
            ++steps;
        EXPECT_EQ(records, 101u);
        EXPECT_EQ(steps, 3u);
    }
}

TEST(Stats, GtmWritesTheSameTableWhileMapping) {
    ScratchDir dir;
    const std::string rise = WriteRisingSequence(dir);
    const ToolRun stats = RunTool(
        dir, {"stats", "--format", "y8", "--size", "32x16", rise, "--csv", dir / "stats.csv"});
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    const ToolRun gtm = RunTool(dir, {"gtm", "--adaptive", "--quiet", "--format", "y8", "--size",
                                      "32x16", rise, dir / "out.y8", "--stats", dir / "gtm.csv"});
    ASSERT_EQ(gtm.exitCode, 0) << gtm.err;
    EXPECT_EQ(ReadText(dir / "gtm.csv"), ReadText(dir / "stats.csv"));
    // The frames are mapped as without --stats.
    const ToolRun plain = RunTool(dir, {"gtm", "--adaptive", "--quiet", "--format", "y8", "--size",
                                        "32x16", rise, dir / "plain.y8"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(ReadBytes(dir / "out.y8"), ReadBytes(dir / "plain.y8"));
    // The fixed GTM reports no mean luma: --stats needs --adaptive.
    EXPECT_EQ(RunTool(dir, {"gtm", "--gamma", "2", "--format", "y8", "--size", "32x16", rise,
                            dir / "f.y8", "--stats", dir / "f.csv"})
                  .exitCode,
              2);
    EXPECT_FALSE(Exists(dir / "f.csv"));
}

// With --frames the rows carry the frame numbers their input gives them,
// as gtm --json and gtm --stats number them, so that the tables can be read
// side by side; the steps and the longest run are told in those numbers,
// and a run over two inputs numbered on their own names them.
TEST(Stats, FramesKeepTheNumbersTheirInputGivesThem) {
    ScratchDir dir;
    const std::string rise = WriteRisingSequence(dir), again = dir / "again.y8";
    WriteBytes(again, ReadBytes(rise));
    struct Case {
        const char* frames;
        std::vector<std::string> inputs;
        std::vector<std::string> numbers;  // the frame column, row by row
        std::vector<size_t> stepRows;
        std::string longest;  // the summary's line
    };
    auto span = [](size_t first, size_t end) {
        std::vector<std::string> numbers;
        for (size_t f = first; f < end; ++f) numbers.push_back(std::to_string(f));
        return numbers;
    };
    std::vector<std::string> twice = span(50, 53), second = span(50, 53);
    twice.insert(twice.end(), second.begin(), second.end());
    const Case cases[] = {
        {"10:40",
         {rise},
         span(10, 40),
         {34 - 20 - 10, 50 - 20 - 10},
         "16 frames (frames 14 to 29)"},
        {"40:", {rise}, span(40, 101), {67 - 20 - 40}, "54 frames (frames 47 to 100)"},
        // Means 70 to 72, one gamma: one run from the first input into the second.
        {"50:53",
         {rise, again},
         twice,
         {},
         "6 frames (frame 50 of " + rise + " to frame 52 of " + again + ")"},
    };
    for (const Case& c : cases) {
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(std::string(c.frames) + " --jobs " + jobs);
            std::vector<std::string> args = {"stats",  "--format", "y8",         "--size",
                                             "32x16",  "--jobs",   jobs,         "--frames",
                                             c.frames, "--csv",    dir / "s.csv"};
            args.insert(args.end(), c.inputs.begin(), c.inputs.end());
            const ToolRun run = RunTool(dir, args);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const auto rows = CsvRows(ReadText(dir / "s.csv"));
            std::vector<std::string> numbers;
            for (const auto& row : rows) numbers.push_back(row[0]);
            EXPECT_EQ(numbers, c.numbers);
            EXPECT_EQ(StepFrames(rows), c.stepRows);
            EXPECT_NE(run.out.find("longest run without a step: " + c.longest + "\n"),
                      std::string::npos)
                << run.out;
            if (c.inputs.size() > 1) continue;
            // gtm --json and gtm --stats of the same frames: the same numbers
            // beside the same values.
            const ToolRun gtm =
                RunTool(dir, {"gtm", "--adaptive", "--quiet", "--format", "y8", "--size", "32x16",
                              "--jobs", jobs, "--frames", c.frames, rise, dir / "out.y8", "--json",
                              dir / "g.json", "--stats", dir / "g.csv"});
            ASSERT_EQ(gtm.exitCode, 0) << gtm.err;
            EXPECT_EQ(ReadText(dir / "g.csv"), ReadText(dir / "s.csv"));
            const std::string json = ReadText(dir / "g.json");
            for (const auto& row : rows)
                EXPECT_NE(json.find("{\"frame\": " + row[0] + ", \"source\": \"" + rise +
                                    "\", \"mean_luma\": " + row[2] + ","),
                          std::string::npos)
                    << row[0];
        }
    }
}

TEST(Stats, QuietPrintsNothingButStillWritesTheTable) {
    ScratchDir dir;
    const std::string rise = WriteRisingSequence(dir);
    const ToolRun loud = RunTool(
        dir, {"stats", "--format", "y8", "--size", "32x16", rise, "--csv", dir / "loud.csv"});
    ASSERT_EQ(loud.exitCode, 0) << loud.err;
    ASSERT_FALSE(loud.out.empty());  // the summary
    const ToolRun quiet = RunTool(dir, {"stats", "--quiet", "--format", "y8", "--size", "32x16",
                                        rise, "--csv", dir / "quiet.csv"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(ReadText(dir / "quiet.csv"), ReadText(dir / "loud.csv"));
    // Errors still show.
    const ToolRun missing = RunTool(dir, {"stats", "--quiet", dir / "missing.pgm"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("missing.pgm"), std::string::npos) << missing.err;
}

// ---- Inputs ---------------------------------------------------------------------------

TEST(Stats, PgmAndPngFilesOfMixedSizes) {
    ScratchDir dir;
    WritePgm(dir / "a.pgm", 16, 16, std::vector<uint8_t>(256, 50));
    WritePgm(dir / "b.pgm", 7, 3, std::vector<uint8_t>(21, 200));
    Image png;
    png.width = 100;
    png.height = 1;
    png.pixels.assign(100, 10);
    std::vector<uint8_t> encoded;
    std::string error;
    ASSERT_TRUE(VornTool::EncodePng(png, &encoded, &error)) << error;
    WriteBytes(dir / "c.png", encoded);
    WritePgm(dir / "d.pgm", 1, 5, std::vector<uint8_t>(5, 34));

    const ToolRun run = RunTool(dir, {"stats", dir / "a.pgm", dir / "b.pgm", dir / "c.png",
                                      dir / "d.pgm", "--csv", dir / "t.csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadText(dir / "t.csv"),
              std::string(kHeader) + "\n" + "0," + dir / "a.pgm" +
                  ",50.000000,2.000000,1.100000,108.000000,0,1\n" + "1," + dir / "b.pgm" +
                  ",200.000000,1.000000,1.000000,200.000000,1,0\n" + "2," + dir / "c.png" +
                  ",10.000000,10.000000,1.400000,130.000000,1,0\n" + "3," + dir / "d.pgm" +
                  ",34.000000,2.941176,1.200000," +
                  AskLibrary(std::vector<uint8_t>(5, 34), 1, 5).outputMean + ",1,1\n");
    EXPECT_NE(run.out.find("frames: 4\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("steps: 3\n"), std::string::npos) << run.out;
}

struct BadInputCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> options;
};

class StatsBadInput : public ::testing::TestWithParam<BadInputCase> {};

// Nothing is left behind: no table, no plot, no output of gtm.
TEST_P(StatsBadInput, ExitsThreeAndWritesNothing) {
    const BadInputCase& c = GetParam();
    ScratchDir dir;
    // A good input first: the run fails at the bad one all the same.
    if (c.options.empty())
        WritePgm(dir / "good.in", 4, 4, std::vector<uint8_t>(16, 60));
    else
        WriteBytes(dir / "good.in", std::vector<uint8_t>(3 * 64, 60));
    WriteBytes(dir / "bad.in", c.bytes);
    std::vector<std::string> stats = {"stats",       dir / "good.in", dir / "bad.in", "--csv",
                                      dir / "t.csv", "--plot",        dir / "t.svg"};
    stats.insert(stats.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunTool(dir, stats);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("bad.in"), std::string::npos) << run.err;
    if (!c.options.empty()) {
        std::vector<std::string> gtm = {"gtm",          "--adaptive", dir / "bad.in",
                                        dir / "out.y8", "--stats",    dir / "g.csv"};
        gtm.insert(gtm.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(RunTool(dir, gtm).exitCode, 3);
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"bad.in", "good.in"}));
}

const std::vector<std::string> kRaw8x8 = {"--format", "y8", "--size", "8x8"};
std::vector<uint8_t> Pgm4x4(size_t rasterBytes) {
    const std::string header = "P5\n4 4\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.resize(out.size() + rasterBytes, 77);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, StatsBadInput,
    ::testing::Values(BadInputCase{"EmptySequence", {}, kRaw8x8},
                      BadInputCase{"TruncatedSequence", std::vector<uint8_t>(2 * 64 + 63, 60),
                                   kRaw8x8},
                      BadInputCase{"TruncatedPgm", Pgm4x4(15), {}}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

// gtm --stats holds its output and its table open at once, stats its CSV and
// JSON tables: an interrupt removes every temporary, and committing one
// output does not make the handler forget the others.
TEST(Stats, SignalRemovesTheTemporariesOfEveryOpenOutput) {
    ScratchDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        VornTool::HandleSignals();
        const char* const names[4] = {"out.y8", "t.csv", "done.csv", "t.json"};
        VornTool::OutputFile files[4];
        std::string error;
        const uint8_t bytes[4] = {1, 2, 3, 4};
        for (int f = 0; f < 4; ++f)
            if (!files[f].Open(dir / names[f], &error) || !files[f].Write(bytes, 4, &error))
                ::_exit(1);
        if (!files[2].Commit(&error)) ::_exit(1);
        ::raise(SIGTERM);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"done.csv"});
}

// Outputs are checked before the first frame: at most one goes to stdout,
// and a plot that cannot be written leaves no table behind.
TEST(Stats, OutputsAreCheckedBeforeTheWork) {
    ScratchDir dir;
    WritePgm(dir / "a.pgm", 4, 4, std::vector<uint8_t>(16, 50));
    for (const auto& twice : {std::vector<std::string>{"--csv", "-", "--json", "-"},
                              std::vector<std::string>{"--json", "-", "--plot", "-"}}) {
        std::vector<std::string> args = {"stats", dir / "a.pgm"};
        args.insert(args.end(), twice.begin(), twice.end());
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
    }
    const ToolRun run = RunTool(
        dir, {"stats", dir / "a.pgm", "--csv", dir / "t.csv", "--plot", dir / "no/such/p.svg"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.err, "vornswproc: cannot write " + (dir / "no/such/p.svg") +
                           ": No such file or directory\n");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"a.pgm"});
}

// ---- The plot -------------------------------------------------------------------------

// The plot's geometry, as a reader measures it: the frame axis runs 860
// pixels from x = 70, frame i at the middle of its slot; the step marks are
// triangles 8 pixels wide just above the luma panel (their row 48 is 7
// pixels wide; the strokes of a label beside one, 3 at most); the luma panel
// spans y = 56 to 296, the gain panel y = 318 to 438, the gamma panel y = 460
// to 580.
double FrameX(double frame, double frames) {
    return 70.0 + (frame + 0.5) * 860.0 / frames;
}
constexpr int32_t kMarkRow = 48;
constexpr int32_t kLumaTop = 56, kLumaBottom = 296;
constexpr int32_t kGainTop = 318, kGainBottom = 438, kGammaTop = 460, kGammaBottom = 580;

bool StepRedAt(const Image& png, int32_t x) {
    return NearColour(png, x, kMarkRow, 192, 57, 43, 30);
}

// The x of the middle of each run of step-mark red along the marks' row,
// wider than a label's stroke.
std::vector<double> MarkCentres(const Image& png) {
    std::vector<double> centres;
    for (int32_t x = 0; x < png.width; ++x) {
        if (!StepRedAt(png, x)) continue;
        const int32_t start = x;
        while (x + 1 < png.width && StepRedAt(png, x + 1)) ++x;
        if (x - start + 1 >= 5) centres.push_back((start + x) / 2.0);
    }
    return centres;
}

// The PNG and SVG plots of one run: the decoded PNG, and the number of
// pixels it differs by from the SVG drawn by rsvg-convert.
int64_t PlotPair(const ScratchDir& dir, const std::vector<std::string>& input,
                 const std::string& name, Image* png) {
    for (const char* ext : {".svg", ".png"}) {
        std::vector<std::string> args = {"stats"};
        args.insert(args.end(), input.begin(), input.end());
        args.insert(args.end(), {"--plot", dir / (name + ext)});
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    Image rendered;
    if (!PngAndRenderedSvg(VORN_RSVG_CONVERT, dir / (name + ".png"), dir / (name + ".svg"), png,
                           &rendered))
        return -1;
    EXPECT_EQ(png->width, 1100);
    EXPECT_EQ(png->height, 660);
    return DifferingPixels(*png, rendered);
}

// Step marks at their frames, in both formats alike; the output mean shows
// over the whole axis, the input mean too until the two run together near
// frame 80 (luma 100 maps to itself): no label covers them.
TEST(StatsPlot, RisingSequenceMarksEachStepAtItsFrame) {
    ScratchDir dir;
    const std::string rise = WriteRisingSequence(dir);
    Image png;
    EXPECT_LE(PlotPair(dir, {"--format", "y8", "--size", "32x16", rise}, "rise", &png),
              kPictureTolerance);
    const std::vector<double> marks = MarkCentres(png);
    ASSERT_EQ(marks.size(), 3u);
    const double steps[] = {14, 30, 47};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(marks[size_t(i)], FrameX(steps[i], 101), 1.0) << i;
    for (int32_t x = int32_t(FrameX(0, 101)) + 1; x < int32_t(FrameX(100, 101)); ++x) {
        EXPECT_TRUE(InColumn(png, x, kLumaTop, kLumaBottom, 217, 130, 43))
            << "the output mean is hidden at x " << x;
        if (x < FrameX(75, 101)) {
            EXPECT_TRUE(InColumn(png, x, kLumaTop, kLumaBottom, 31, 95, 191))
                << "the input mean is hidden at x " << x;
        }
    }
}

// A mean that runs along a step level, where a label inside the panel would
// sit, shows from the first frame to the last.
TEST(StatsPlot, MeanOnAStepLevelIsNotCovered) {
    ScratchDir dir;
    WriteBytes(dir / "level.y8", std::vector<uint8_t>(30 * 16, 50));
    Image png;
    EXPECT_LE(PlotPair(dir, {"--format", "y8", "--size", "4x4", dir / "level.y8"}, "l", &png),
              kPictureTolerance);
    for (int32_t x = int32_t(FrameX(0, 30)) + 1; x < int32_t(FrameX(29, 30)); ++x)
        EXPECT_TRUE(InColumn(png, x, kLumaTop, kLumaBottom, 31, 95, 191))
            << "the input mean is hidden at x " << x;
}

// Gain and gamma, both 1 on every frame, each in its own panel (gain's
// scale is not gamma's), inside it.
TEST(StatsPlot, GainAndGammaInPanelsOfTheirOwn) {
    ScratchDir dir;
    WriteBytes(dir / "bright.y8", std::vector<uint8_t>(20 * 16, 200));
    Image png;
    EXPECT_LE(PlotPair(dir, {"--format", "y8", "--size", "4x4", dir / "bright.y8"}, "b", &png),
              kPictureTolerance);
    const int32_t x = int32_t(FrameX(10, 20));
    std::vector<int32_t> gain, gamma;
    for (int32_t y = kLumaTop; y <= kGammaBottom; ++y) {
        if (NearColour(png, x, y, 42, 157, 75, 40)) gain.push_back(y);
        if (NearColour(png, x, y, 142, 68, 173, 40)) gamma.push_back(y);
    }
    ASSERT_FALSE(gain.empty());
    ASSERT_FALSE(gamma.empty());
    EXPECT_GT(gain.front(), kGainTop + 4);
    EXPECT_LT(gain.back(), kGainBottom - 4);
    EXPECT_GT(gamma.front(), kGammaTop + 4);
    EXPECT_LT(gamma.back(), kGammaBottom - 4);
}

// 10,000 frames that step on every frame of their first half, then once, at
// frame 7777: the marks of the first half share columns, the late one keeps
// its exact frame, and the files stay small, read from a file or a pipe.
TEST(StatsPlot, TenThousandFramesStayUnderOneMegabyte) {
    ScratchDir dir;
    constexpr int kFrames = 10000;
    std::vector<uint8_t> frames;
    frames.reserve(size_t(kFrames) * 16);
    for (int i = 0; i < kFrames; ++i) {
        const uint8_t v = i < kFrames / 2 ? uint8_t(i % 2 ? 40 : 60) : uint8_t(i < 7777 ? 90 : 20);
        frames.insert(frames.end(), 16, v);
    }
    WriteBytes(dir / "long.y8", frames);
    Image png;
    EXPECT_LE(PlotPair(dir, {"--format", "y8", "--size", "4x4", dir / "long.y8"}, "long", &png),
              kPictureTolerance);
    for (const char* name : {"long.svg", "long.png"})
        EXPECT_LT(ReadBytes(dir / name).size(), size_t{1} << 20) << name;
    const std::vector<double> marks = MarkCentres(png);
    ASSERT_GE(marks.size(), 2u);
    // The first half's marks touch into one band; the last stands alone.
    EXPECT_NEAR(marks.back(), FrameX(7777, kFrames), 1.0);
    EXPECT_LT(marks[marks.size() - 2], FrameX(5001, kFrames));

    const std::string cmd = "cat " + Quote(dir / "long.y8") + " | " + ToolCommand() +
                            " stats --format y8 --size 4x4 - --plot " + Quote(dir / "pipe.svg") +
                            " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir / "pipe.svg"), ReadBytes(dir / "long.svg"));
}

TEST(StatsPlot, PdfByItsName) {
    ScratchDir dir;
    WriteBytes(dir / "f.y8", std::vector<uint8_t>(3 * 16, 60));
    const ToolRun run = RunTool(
        dir, {"stats", "--format", "y8", "--size", "4x4", dir / "f.y8", "--plot", dir / "t.PDF"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadText(dir / "t.PDF").rfind("%PDF-", 0), 0u);
}

// ---- gtm --json ------------------------------------------------------------------------

// One record of gtm --json as the library's own lines give it.
std::string JsonRecordOf(size_t frame, const std::string& source, const LibraryView& view) {
    return "{\"frame\": " + std::to_string(frame) + ", \"source\": \"" + source +
           "\", \"mean_luma\": " + view.meanLuma + ", \"mean_luma_printed\": \"" + view.meanLuma +
           "\", \"gain\": " + view.gain + ", \"gain_printed\": \"" + view.gain +
           "\", \"gamma\": " + view.gamma + ", \"gamma_printed\": \"" + view.gamma +
           "\", \"result\": \"SWResultSuccess\"}";
}

// Every frame of a sequence, raw and y4m, gets the values the library
// printed for that frame, in frame order, whatever --jobs; the file is JSON.
TEST(GtmJson, EveryFrameAsTheLibraryReportedIt) {
    ScratchDir dir;
    const uint8_t means[] = {20, 34, 50, 90};
    std::vector<uint8_t> frames;
    for (uint8_t m : means) frames.insert(frames.end(), 8 * 4, m);
    WriteBytes(dir / "s.y8", frames);
    std::string expected = "[";
    for (size_t i = 0; i < 4; ++i)
        expected +=
            std::string(i == 0 ? "\n  " : ",\n  ") +
            JsonRecordOf(i, dir / "s.y8", AskLibrary(std::vector<uint8_t>(8 * 4, means[i]), 8, 4));
    expected += "\n]\n";
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const ToolRun run =
            RunTool(dir, {"gtm", "--adaptive", "--format", "y8", "--size", "8x4", "--jobs", jobs,
                          dir / "s.y8", dir / "o.y8", "--json", dir / "s.json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadText(dir / "s.json"), expected);
        EXPECT_NE(run.out.find("json: " + (dir / "s.json") + "\n"), std::string::npos) << run.out;
    }
    if (std::system("/usr/bin/python3 -c pass 2>/dev/null") == 0) {
        const std::string cmd =
            "/usr/bin/python3 -c 'import json,sys; r=json.load(open(sys.argv[1],encoding=\"utf-8\"));"
            " sys.exit(0 if [x[\"mean_luma\"] for x in r]==[20,34,50,90] else 1)' " +
            Quote(dir / "s.json");
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

// An image is one frame; the fixed GTM reports no mean luma (null), a gamma
// of 0 the library's SWResultFailed; JSON on stdout leaves the tool's lines
// to stderr.
TEST(GtmJson, ImagesFixedGtmAndStdout) {
    ScratchDir dir;
    WritePgm(dir / "a.pgm", 4, 2, std::vector<uint8_t>(8, 30));
    struct Case {
        std::vector<std::string> request;
        int exitCode;
        std::string values;  // from "mean_luma" to the result
    };
    const Case cases[] = {
        {{"--adaptive"},
         0,
         "\"mean_luma\": 30.000000, \"mean_luma_printed\": \"30.000000\", \"gain\": 3.333333, "
         "\"gain_printed\": \"3.333333\", \"gamma\": 1.400000, \"gamma_printed\": \"1.400000\", "
         "\"result\": \"SWResultSuccess\""},
        {{"--gamma", "2", "--gain", "1.5"},
         0,
         "\"mean_luma\": null, \"mean_luma_printed\": null, \"gain\": 1.500000, "
         "\"gain_printed\": \"1.500000\", \"gamma\": 2.000000, \"gamma_printed\": \"2.000000\", "
         "\"result\": \"SWResultSuccess\""},
        {{"--gamma", "0"},
         1,
         "\"mean_luma\": null, \"mean_luma_printed\": null, \"gain\": 1.000000, "
         "\"gain_printed\": \"1.000000\", \"gamma\": 0.000000, \"gamma_printed\": \"0.000000\", "
         "\"result\": \"SWResultFailed\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request[0]);
        std::vector<std::string> args = {"gtm"};
        args.insert(args.end(), c.request.begin(), c.request.end());
        args.insert(args.end(), {dir / "a.pgm", dir / "b.pgm", "--json", "-"});
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, "[\n  {\"frame\": 0, \"source\": \"" + (dir / "a.pgm") + "\", " +
                               c.values + "}\n]\n");
        EXPECT_NE(run.err.find("result: "), std::string::npos) << run.err;
    }
}

// Refusals before any work, and a JSON file that fails after OUT.
TEST(GtmJson, RefusedOrFailed) {
    ScratchDir dir;
    WritePgm(dir / "a.pgm", 4, 2, std::vector<uint8_t>(8, 30));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
        bool outWritten;
    };
    const Case cases[] = {
        {{dir / "a.pgm", "-", "--json", "-"},
         2,
         "vornswproc: the output and --json cannot both go to standard output: name a file for "
         "one of them\n",
         false},
        {{dir / "a.pgm", dir / "b.pgm", "--json", dir / "b.pgm"},
         2,
         "vornswproc: --json " + (dir / "b.pgm") + " is the same file as the output " +
             (dir / "b.pgm") + "; give each output its own file\n",
         false},
        {{dir / "a.pgm", dir / "b.pgm", "--json", dir / "no/t.json"},
         4,
         "vornswproc: cannot write " + (dir / "no/t.json") + ": No such file or directory\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"gtm", "--adaptive", "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(Exists(dir / "b.pgm"), c.outWritten);
    }
    if (Exists("/dev/full")) {
        const ToolRun run = RunTool(
            dir, {"gtm", "--adaptive", dir / "a.pgm", dir / "b.pgm", "--json", "/dev/full"});
        EXPECT_EQ(run.exitCode, 7);
        EXPECT_EQ(run.err,
                  "vornswproc: cannot write /dev/full: No space left on device (the "
                  "output " +
                      (dir / "b.pgm") + " is written)\n");
    }
}

}  // namespace
}  // namespace VornToolTest
