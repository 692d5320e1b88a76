// gtm --report-frame N: the report of a sequence shows frame N (numbered as
// the input numbers it, as --frames counts), exactly as the report of a
// one-frame input of that frame shows it, from a raw file, a y4m file or a
// pipe, with --frames and any --jobs; the values it cannot take are refused
// in the tool's words, and a frame the input lacks leaves nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture_compare.h"
#include "tool_test_util.h"

namespace VornToolTest {
namespace {

// One byte for each of 4 x 4 pixels. The y4m header and the --size 4x4 arguments below state the
// same size and must change with it.
constexpr size_t kFrameBytes = 16;  // y8 4x4
// Frames 0 to 9. The refusal messages below spell out this count and the last number.
constexpr size_t kFrames = 10;

// Frame f: levels 5 * f + 10 to 5 * f + 13, so that each frame has its own
// mean, curve and histogram, all dark enough for the mapping to change them.
std::vector<uint8_t> Frames(size_t first, size_t end) {
    std::vector<uint8_t> frames;
    // The level comes from the frame's own number, not from its place in the result, so Frames(7,
    // 8) is byte for byte frame 7 of Frames(0, 10): each row is 45, 46, 47, 48. The levels fit a
    // byte up to frame 48 (253).
    for (size_t f = first; f < end; ++f)
        for (size_t i = 0; i < kFrameBytes; ++i) frames.push_back(uint8_t(5 * f + 10 + i % 4));
    return frames;
}

// Wraps raw frames as a y4m stream. Cmono has a luma plane only, so each FRAME payload is the same
// 16 bytes as in the raw file. The input must be whole frames, since the loop takes kFrameBytes at
// every step.
std::vector<uint8_t> Y4m(const std::vector<uint8_t>& frames) {
    std::string text = "YUV4MPEG2 W4 H4 F25:1 Ip A1:1 Cmono\n";
    for (size_t at = 0; at < frames.size(); at += kFrameBytes)
        text += "FRAME\n" +
                std::string(frames.begin() + long(at), frames.begin() + long(at + kFrameBytes));
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The tool with standard input from a pipe out of `in`.
ToolRun RunPiped(const ScratchDir& dir, const std::string& in,
                 const std::vector<std::string>& args) {
    // Each path and argument is quoted on its own, because the line goes through a shell. The
    // pipeline's status is that of its last command, so the exit code read below is the tool's and
    // not cat's.
    std::string cmd = "cat " + Quote(in) + " | " + ToolCommand();
    for (const std::string& arg : args) cmd += " " + Quote(arg);
    cmd += " >" + Quote(dir / ".out") + " 2>" + Quote(dir / ".err");
    const int status = std::system(cmd.c_str());
    ToolRun run;
    // A death by signal is given as 128 plus the signal number, as shells do, so it cannot pass
    // for an exit code of 0, 2 or 3.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadText(dir / ".out");
    run.err = ReadText(dir / ".err");
    return run;
}

// The report's files that must match byte for byte. index.html is not among them, as its text
// names the frame shown; its rows are compared one at a time through PageRow.
const char* const kPictures[] = {"curve.svg",     "curve.png",        "histogram.svg",
                                 "histogram.png", "before_after.svg", "before_after.png",
                                 "preview.png"};

// The page's row of `name` ("mean luma", "gain", "gamma"), as a table cell.
std::string PageRow(const std::string& page, const std::string& name) {
    // The key itself contains '<', so the search for the cell's end starts after it. The result
    // runs from the name to the end of the value, as in "mean luma</th><td>46.500000", and is
    // empty if the page has no such row.
    const std::string key = name + "</th><td>";
    const size_t at = page.find(key);
    if (at == std::string::npos) return "";
    return page.substr(at, page.find('<', at + key.size()) - at);
}

// One choice of options and the frame it must lead to. `shown` is numbered in the whole input, not
// within the --frames range: "2:5" without --report-frame shows frame 2, the first one selected.
struct ShownCase {
    const char* frames;       // --frames, or "" for none
    const char* reportFrame;  // --report-frame, or "" for the default
    size_t shown;             // the frame the report must show
    bool inPlace;
};

// Each case first makes reference reports from an input that holds only the expected frame, then
// runs the full sequence as raw, y4m and pipe with one and three jobs, and requires the same
// pictures and the same page rows.
TEST(ReportFrame, ReportOfFrameNIsTheReportOfThatFrameAlone) {
    ScratchDir dir;
    WriteBytes(dir / "all.y8", Frames(0, kFrames));
    WriteBytes(dir / "all.y4m", Y4m(Frames(0, kFrames)));
    const ShownCase cases[] = {
        {"", "0", 0, false},   {"", "7", 7, false}, {"2:5", "", 2, false}, {"2:5", "4", 4, false},
        {"7:", "9", 9, false}, {"", "7", 7, true},  {"", "", 0, true},     {"3:", "3", 3, true},
    };
    const std::vector<std::string> raw = {"--format", "y8", "--size", "4x4"};
    for (const ShownCase& c : cases) {
        // The report of a one-frame input of the frame shown, raw and y4m.
        WriteBytes(dir / "one.y8", Frames(c.shown, c.shown + 1));
        WriteBytes(dir / "one.y4m", Y4m(Frames(c.shown, c.shown + 1)));
        std::vector<std::string> alone = {"gtm",           "--adaptive", "--quiet",
                                          dir / "one.y8",  dir / "o.y8", "--report",
                                          dir / "want-raw"};
        alone.insert(alone.end(), raw.begin(), raw.end());
        // Only the raw reference follows the case's --in-place. The y4m reference is made without
        // it, so an in-place y4m or pipe run must still give the pictures of a run that is not in
        // place.
        if (c.inPlace) alone.push_back("--in-place");
        ASSERT_EQ(RunTool(dir, alone).exitCode, 0);
        ASSERT_EQ(RunTool(dir, {"gtm", "--adaptive", "--quiet", dir / "one.y4m", dir / "o.y4m",
                                "--report", dir / "want-y4m"})
                      .exitCode,
                  0);
        // The raw reference page serves all three inputs, so their mean, gain and gamma must agree
        // with each other too.
        const std::string wantPage = ReadText(dir / "want-raw/index.html");
        for (const char* input : {"raw", "y4m", "pipe"}) {
            for (const char* jobs : {"1", "3"}) {
                SCOPED_TRACE(std::string("--frames '") + c.frames + "' --report-frame '" +
                             c.reportFrame + "' " + input + " --jobs " + jobs +
                             (c.inPlace ? " in place" : ""));
                const bool isRaw = std::string(input) == "raw";
                // One directory for each input and job count, such as got-raw3. The cases reuse
                // them, so a run must replace the report of the case before it.
                const std::string got = dir / ("got-" + std::string(input) + jobs);
                std::vector<std::string> args = {"gtm", "--adaptive", "--quiet", "--jobs",
                                                 jobs,  "--report",   got};
                // An empty string means the option is not given at all, which is how the defaults
                // are tested.
                if (*c.frames) args.insert(args.end(), {"--frames", c.frames});
                if (*c.reportFrame) args.insert(args.end(), {"--report-frame", c.reportFrame});
                if (c.inPlace) args.push_back("--in-place");
                ToolRun run;
                if (isRaw) {
                    // Raw bytes carry no size or format, so only this input needs the options; a
                    // y4m stream states them in its header.
                    args.insert(args.end(), raw.begin(), raw.end());
                    args.insert(args.end(), {dir / "all.y8", dir / "out.y8"});
                    run = RunTool(dir, args);
                } else if (std::string(input) == "y4m") {
                    args.insert(args.end(), {dir / "all.y4m", dir / "out.y4m"});
                    run = RunTool(dir, args);
                } else {
                    args.insert(args.end(), {"-", dir / "out.y4m"});
                    run = RunPiped(dir, dir / "all.y4m", args);
                }
                ASSERT_EQ(run.exitCode, 0) << run.err;
                // Raw output has no headers, so a frame's mapped pixels can be found by offset
                // alone.
                if (isRaw) {
                    // The pair's bottom rows show the frame's input and its
                    // output in OUT, row for row.
                    const size_t first = *c.frames ? size_t(std::atoi(c.frames)) : 0;
                    const std::vector<uint8_t> in = Frames(c.shown, c.shown + 1);
                    const std::vector<uint8_t> mapped = ReadBytes(dir / "out.y8");
                    // OUT holds only the selected frames, so the shown frame sits at shown -
                    // first. For "2:5" with frame 4, atoi stops at the colon and gives 2, the
                    // frame starts at byte 32, and OUT needs at least 48 bytes.
                    ASSERT_GE(mapped.size(), (c.shown - first + 1) * kFrameBytes);
                    const uint8_t* out = mapped.data() + (c.shown - first) * kFrameBytes;
                    // If the mapping left the frame as it was, the before and after checks below
                    // would look for the same pixels and prove nothing about either side.
                    ASSERT_FALSE(std::equal(in.begin(), in.end(), out))
                        << "a frame mapping changes";
                    VornTool::Image pair;
                    ASSERT_TRUE(DecodePngFile(got + "/before_after.png", &pair));
                    for (size_t r = 0; r < 4; ++r) {
                        std::vector<uint8_t> row;
                        // Gathers the first channel of every pixel in one of the picture's last
                        // four rows; r = 0 is the fourth row from the bottom.
                        for (int32_t x = 0; x < pair.width; ++x)
                            row.push_back(
                                pair.pixels[((size_t(pair.height) - 4 + r) * size_t(pair.width) +
                                             size_t(x)) *
                                            size_t(pair.channels)]);
                        // Looks for the four pixels side by side at any column, so the check does
                        // not depend on where the picture places its two halves.
                        auto shows = [&row](const uint8_t* pixels) {
                            return std::search(row.begin(), row.end(), pixels, pixels + 4) !=
                                   row.end();
                        };
                        EXPECT_TRUE(shows(in.data() + 4 * r)) << "before, row " << r;
                        EXPECT_TRUE(shows(out + 4 * r)) << "after, row " << r;
                    }
                    // The levels 5f + 10 to 5f + 13 occur equally often, so the input's mean is 5f
                    // + 11.5: frame 7 gives "46.500000".
                    const std::string mean = std::to_string(5 * c.shown + 11) + ".500000";
                    EXPECT_NE(ReadText(got + "/index.html").find("mean luma</th><td>" + mean),
                              std::string::npos);
                }
                // Pictures are compared within one kind of input: raw with the raw reference, y4m
                // file and pipe with the y4m one.
                const std::string want = dir / (isRaw ? "want-raw/" : "want-y4m/");
                for (const char* picture : kPictures)
                    EXPECT_EQ(ReadBytes(got + "/" + picture), ReadBytes(want + picture)) << picture;
                const std::string page = ReadText(got + "/index.html");
                // The closing ")" here and "<" below end the number, so a page that says frame 70
                // does not pass for frame 7.
                EXPECT_NE(page.find("the pictures show frame " + std::to_string(c.shown) + ")"),
                          std::string::npos);
                EXPECT_NE(page.find("reported for frame " + std::to_string(c.shown) + "<"),
                          std::string::npos);
                for (const char* row : {"mean luma", "gain", "gamma"}) {
                    // PageRow gives "" for a missing row, and two missing rows would compare
                    // equal; this rules that out.
                    ASSERT_FALSE(PageRow(wantPage, row).empty()) << row;
                    EXPECT_EQ(PageRow(page, row), PageRow(wantPage, row)) << row;
                }
            }
        }
    }
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> args;  // after gtm --adaptive and before IN OUT
    const char* input;              // all.y8 (raw), all.y4m, pipe (all.y4m piped), a.pgm
    // In the table, 2 goes with a request refused for its options or for the kind of input, and 3
    // with a frame number past the end of the input.
    int exitCode;
    std::string err;  // the message after "vornswproc: "; IN stands for the input's name
};

// Runs each refused request and checks the exit code, the whole of standard error, and that
// neither the output nor the report exists afterwards. A last run shows that frame 0 of a single
// image is accepted.
TEST(ReportFrame, RefusedBeforeWorkOrWithNothingWritten) {
    ScratchDir dir;
    WriteBytes(dir / "all.y8", Frames(0, kFrames));
    WriteBytes(dir / "all.y4m", Y4m(Frames(0, kFrames)));
    // A 1x1 image: an 11-byte header and one pixel of value 30.
    WriteBytes(dir / "a.pgm", {'P', '5', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 30});
    // All cases share this path, so a report left by one would also fail the cases after it.
    const std::string report = dir / "r";
    // The range 5:8 leaves out its end, hence frames 5 to 7. The two cases that use this text ask
    // for 4 and 8, the nearest numbers on either side.
    const std::string notAmong =
        " is not among the frames --frames selects (frames 5 to 7): "
        "give one of them";
    // The cases past the end also fix how the remaining choice is worded: a range such as "from 2
    // to 9", which starts at the first frame selected, or "give frame 9" when --frames 9: leaves
    // only one.
    const RefusedCase cases[] = {
        {"NoReport",
         {"--report-frame", "3"},
         "all.y8",
         2,
         "--report-frame 3 chooses the frame the report shows: give --report DIR too, or leave "
         "--report-frame out"},
        {"Negative",
         {"--report", report, "--report-frame", "-1"},
         "all.y8",
         2,
         "--report-frame: needs a frame number, counted from 0 as --frames counts them, for "
         "example --report-frame 12, not '-1' (see --help)"},
        {"NotANumber",
         {"--report", report, "--report-frame", "1.5"},
         "all.y4m",
         2,
         "--report-frame: needs a frame number, counted from 0 as --frames counts them, for "
         "example --report-frame 12, not '1.5' (see --help)"},
        {"BeforeFrames",
         {"--report", report, "--frames", "5:8", "--report-frame", "4"},
         "all.y8",
         2,
         "--report-frame 4" + notAmong},
        {"AfterFrames",
         {"--report", report, "--frames", "5:8", "--report-frame", "8"},
         "pipe",
         2,
         "--report-frame 8" + notAmong},
        {"ImageFrameOne",
         {"--report", report, "--report-frame", "1"},
         "a.pgm",
         2,
         "--report-frame 1 names a frame of a sequence (y4m, or raw with --format); IN is one "
         "image, frame 0: give --report-frame 0 or leave it out"},
        // Past the input's last frame: from the raw file's size before any
        // work, from a y4m file or a pipe once it has ended.
        {"PastRawFile",
         {"--report", report, "--report-frame", "10"},
         "all.y8",
         3,
         "IN has 10 frames: --report-frame 10 names none of them; give a frame from 0 to 9"},
        {"PastRawFileFrom",
         {"--report", report, "--frames", "9:", "--report-frame", "12"},
         "all.y8",
         3,
         "IN has 10 frames: --report-frame 12 names none of them; give frame 9"},
        {"PastY4mFile",
         {"--report", report, "--frames", "2:", "--report-frame", "10"},
         "all.y4m",
         3,
         "IN has 10 frames: --report-frame 10 names none of them; give a frame from 2 to 9"},
        {"PastPipe",
         {"--report", report, "--jobs", "3", "--report-frame", "99"},
         "pipe",
         3,
         "IN has 10 frames: --report-frame 99 names none of them; give a frame from 0 to 9"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = c.input;
        const bool pipe = input == "pipe";
        // "-" makes the tool read standard input, which RunPiped fills from all.y4m.
        const std::string inPath = pipe ? "-" : dir / input;
        const std::string out = dir / (input == "all.y8"  ? "out.y8"
                                       : input == "a.pgm" ? "out.pgm"
                                                          : "out.y4m");
        std::vector<std::string> args = {"gtm", "--adaptive"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (input == "all.y8") args.insert(args.end(), {"--format", "y8", "--size", "4x4"});
        args.insert(args.end(), {inPath, out});
        const ToolRun run = pipe ? RunPiped(dir, dir / "all.y4m", args) : RunTool(dir, args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        std::string err = c.err;
        const size_t at = err.find("IN");
        // Only the first "IN" is replaced, which is enough as no message holds two. Messages
        // without it are compared as written.
        if (at != std::string::npos) err.replace(at, 2, pipe ? "standard input" : inPath);
        // Equality rather than a search: any further line on standard error, such as a second
        // message or a progress note, fails the case.
        EXPECT_EQ(run.err, "vornswproc: " + err + "\n");
        EXPECT_FALSE(Exists(out)) << "the output is left";
        EXPECT_FALSE(Exists(report)) << "the report is left";
    }
    // The one frame of an image is frame 0.
    const ToolRun run = RunTool(dir, {"gtm", "--adaptive", "--quiet", "--report", report,
                                      "--report-frame", "0", dir / "a.pgm", dir / "out.pgm"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The loop left no report at this path, so the page found here comes from this run.
    EXPECT_TRUE(Exists(report + "/index.html"));
}

}  // namespace
}  // namespace VornToolTest
