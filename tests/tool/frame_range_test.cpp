// --frames A:B on the commands that read sequences: only frames A to B-1
// are mapped, reported and written, whether the input is a file or a pipe,
// raw or y4m; an output equals the run over a file of those frames alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test_util.h"

namespace VornToolTest {
namespace {

// Runs the command-line tool on ten synthetic frames and compares its files byte for byte with a
// reference run over input cut beforehand to the selected frames. One generator builds both the
// full and the cut input, and a second helper wraps the same bytes as y4m, so raw files and pipes
// start from identical pixels. The first test covers ranges that select something, the second the
// refusals, with exit codes and exact messages. Each test has its own scratch directory, whose
// files are rewritten from case to case.
constexpr size_t kFrameBytes = 16;  // y8 4x4

// Ten frames of 10, 20, ... 100: each its own mean, so its own curve.
std::vector<uint8_t> TenFrames(size_t first = 0, size_t end = 10) {
    std::vector<uint8_t> frames;
    // The end is exclusive, as B is in A:B: TenFrames(2, 5) gives 48 bytes, sixteen each of 30, 40
    // and 50.
    for (size_t f = first; f < end; ++f)
        frames.insert(frames.end(), kFrameBytes, uint8_t(10 + 10 * f));
    return frames;
}

std::string Y4m(const std::vector<uint8_t>& frames) {
    // Size and chroma layout travel in this header, so the y4m runs need no --format or --size.
    std::string text = "YUV4MPEG2 W4 H4 F25:1 Ip A1:1 Cmono\n";
    // Steps by whole frames, so the input must be a multiple of kFrameBytes long; a shorter tail
    // would be read past its end.
    for (size_t at = 0; at < frames.size(); at += kFrameBytes)
        text += "FRAME\n" +
                std::string(frames.begin() + long(at), frames.begin() + long(at + kFrameBytes));
    return text;
}

struct RangeCase {
    const char* range;
    // What the range comes to on ten frames: an open end is 10, and 9:99 also stops at 10, because
    // a B beyond the input is cut and not refused.
    size_t first, end;  // the frames it selects
};

TEST(FrameRange, OutputHoldsOnlyTheSelectedFramesAsMappedAlone) {
    ScratchDir dir;
    WriteBytes(dir / "all.y8", TenFrames());
    const std::string y4m = Y4m(TenFrames());
    WriteBytes(dir / "all.y4m", std::vector<uint8_t>(y4m.begin(), y4m.end()));
    const RangeCase cases[] = {
        {"2:5", 2, 5}, {"0:1", 0, 1}, {"7:", 7, 10}, {":3", 0, 3}, {"9:99", 9, 10}};
    const std::vector<std::string> raw = {"--format", "y8", "--size", "4x4"};
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.range);
        WriteBytes(dir / "part.y8", TenFrames(c.first, c.end));
        const std::string part = Y4m(TenFrames(c.first, c.end));
        WriteBytes(dir / "part.y4m", std::vector<uint8_t>(part.begin(), part.end()));
        std::vector<std::string> alone = {"gtm", "--adaptive", "--quiet", dir / "part.y8",
                                          dir / "want.y8"};
        alone.insert(alone.end(), raw.begin(), raw.end());
        ASSERT_EQ(RunTool(dir, alone).exitCode, 0);
        ASSERT_EQ(RunTool(dir, {"gtm", "--adaptive", "--quiet", dir / "part.y4m", dir / "want.y4m"})
                      .exitCode,
                  0);
        // One job and three must give the same bytes, so neither frame order nor the choice of
        // frames may depend on how the work is split.
        for (const char* jobs : {"1", "3"}) {
            std::vector<std::string> args = {"gtm",    "--adaptive",   "--quiet",
                                             "--jobs", jobs,           "--frames",
                                             c.range,  dir / "all.y8", dir / "got.y8"};
            args.insert(args.end(), raw.begin(), raw.end());
            ASSERT_EQ(RunTool(dir, args).exitCode, 0);
            EXPECT_EQ(ReadBytes(dir / "got.y8"), ReadBytes(dir / "want.y8")) << jobs;
            // The shell returns the status of a pipeline's last command, here the tool. A pipe
            // cannot seek, so the frames before A have to be read and dropped.
            const std::string pipe = "cat " + Quote(dir / "all.y4m") + " | " + ToolCommand() +
                                     " gtm --adaptive --quiet --jobs " + jobs + " --frames " +
                                     c.range + " - " + Quote(dir / "got.y4m");
            ASSERT_EQ(std::system(pipe.c_str()), 0);
            EXPECT_EQ(ReadBytes(dir / "got.y4m"), ReadBytes(dir / "want.y4m")) << jobs;
        }
    }
    // The summary counts the frames mapped; stats and --json report only them.
    const ToolRun run =
        RunTool(dir, {"gtm", "--adaptive", "--format", "y8", "--size", "4x4", "--frames", "2:4",
                      dir / "all.y8", dir / "got.y8", "--json", dir / "f.json"});
    EXPECT_NE(run.out.find("frames: 2\n"), std::string::npos) << run.out;
    const std::string json = ReadText(dir / "f.json");
    // Frames keep their number in the input: 2:4 reports 2 and 3, not 0 and 1, and 4 is absent
    // because B is exclusive.
    EXPECT_NE(json.find("{\"frame\": 2, "), std::string::npos) << json;
    EXPECT_NE(json.find("{\"frame\": 3, "), std::string::npos) << json;
    EXPECT_EQ(json.find("{\"frame\": 4, "), std::string::npos) << json;
    const ToolRun stats = RunTool(dir, {"stats", "--format", "y8", "--size", "4x4", "--frames",
                                        "8:", dir / "all.y8", "--csv", "-", "--quiet"});
    EXPECT_EQ(stats.exitCode, 0) << stats.err;
    // Frames 8 and 9 are flat 90 and 100, and 80 would be frame 7, just before the range. The
    // commas on both sides make the match a whole field.
    EXPECT_NE(stats.out.find(",90.000000,"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find(",100.000000,1.000000,"), std::string::npos) << stats.out;
    EXPECT_EQ(stats.out.find(",80.000000,"), std::string::npos) << stats.out;
}

TEST(FrameRange, RangesThatSelectNothingOrAreMalformed) {
    ScratchDir dir;
    WriteBytes(dir / "all.y8", TenFrames());
    const std::string y4m = Y4m(TenFrames());
    WriteBytes(dir / "all.y4m", std::vector<uint8_t>(y4m.begin(), y4m.end()));
    WriteBytes(dir / "a.pgm", {'P', '5', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 30});
    const std::string y8 = dir / "all.y8";
    struct Case {
        // Everything between "gtm --adaptive" and the output path. The loop relies on the order:
        // the input is last and the range stands just before it.
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // Ranges beyond the input exit with 3, malformed ranges and images with 2. The rows for 4:4,
    // -1:3 and the empty value name the raw file without --format, yet expect the message about
    // the range.
    const Case cases[] = {
        {{"--format", "y8", "--size", "4x4", "--frames", "10:", y8},
         3,
         y8 + " has 10 frames: --frames selects frames 10 to the end, none of them"},
        {{"--frames", "12:14", dir / "all.y4m"},
         3,
         dir / "all.y4m" + " has 10 frames: --frames selects frames 12 to 13, none of them"},
        {{"--frames", "0:1", dir / "a.pgm"},
         2,
         "--frames applies to sequences (y4m, or raw with --format); " + dir / "a.pgm" +
             " is one image"},
        // Every frame is a range too: an image is refused with it as with any other.
        {{"--frames", "0:", dir / "a.pgm"},
         2,
         "--frames applies to sequences (y4m, or raw with --format); " + dir / "a.pgm" +
             " is one image"},
        {{"--frames", "4:4", y8},
         2,
         "--frames 4:4 holds no frame: B must be above A (frames A to B-1)"},
        {{"--frames", "-1:3", y8},
         2,
         "--frames needs A:B, frames A up to but not including B, counted from 0 (for example --frames 10:20, "
         "--frames 10: or --frames :5), not '-1:3'"},
        // An empty value is no range, not an option left out.
        {{"--frames", "", y8},
         2,
         "--frames: needs A:B, frames A up to but not including B, counted from 0 (for example --frames 10:20, "
         "--frames 10: or --frames :5), not '' (see --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        std::vector<std::string> args = {"gtm", "--adaptive"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir / "out.y8");
        // The output's extension follows the input's, so that the range is the one thing wrong
        // with the command.
        if (c.args.back() == dir / "all.y4m") args.back() = dir / "out.y4m";
        if (c.args.back() == dir / "a.pgm") args.back() = dir / "out.pgm";
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, "vornswproc: " + c.err + "\n");
        // The directory is shared by all cases, so a file left by one would fail the later ones
        // too.
        EXPECT_FALSE(Exists(dir / "out.y8") || Exists(dir / "out.y4m") || Exists(dir / "out.pgm"));
    }
    // stats refuses an image with --frames 0: as gtm does.
    const ToolRun stats = RunTool(dir, {"stats", "--frames", "0:", dir / "a.pgm", "--quiet"});
    EXPECT_EQ(stats.exitCode, 2);
    EXPECT_EQ(stats.err, "vornswproc: --frames applies to sequences (y4m, or raw with --format); " +
                             dir / "a.pgm" + " is one image\n");
}

}  // namespace
}  // namespace VornToolTest
