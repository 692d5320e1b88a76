// Every way vornswproc refuses: its exit code, its one-line message, and no
// output file (nor a temporary one) left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "formats/image_io.h"
#include "tool_test_util.h"

namespace VornToolTest {
namespace {

// Copies the characters byte for byte and adds no terminating zero, so a fixture ends exactly
// where its literal ends. The cases that cut a header short depend on this: "P5\n16" becomes five
// bytes and nothing follows the width.
std::vector<uint8_t> Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The raster length is given apart from the header and is not checked against it, so a caller can
// build a file whose header promises more than the file holds. Each raster byte is 40, the level
// that the last test in this file expects to see doubled.
std::vector<uint8_t> PgmWithRaster(const std::string& header, size_t raster) {
    std::vector<uint8_t> data = Text(header);
    // The new size counts from the end of the header, so the header bytes stay as they are and
    // only the added tail is filled with 40. For good.pgm that is 13 header bytes plus 256, or 269
    // bytes in all.
    data.resize(data.size() + raster, 40);
    return data;
}

// Encodes a real 16x16 image and then shortens it, so the signature and the leading chunks are
// still those of a PNG. The file is therefore recognised as PNG and has to fail later, while its
// data is being read, not as an unknown format.
std::vector<uint8_t> CutPng() {
    VornTool::Image image;
    image.width = 16;
    image.height = 16;
    // 256 is 16 * 16, one byte a pixel, and has to change together with the width and height
    // above.
    image.pixels.assign(256, 40);
    std::vector<uint8_t> png;
    std::string error;
    VornTool::EncodePng(image, &png, &error);
    // A PNG ends with an IEND chunk of 12 bytes: length, type and CRC at 4 bytes each, with no
    // data. Dropping 16 bytes removes that chunk and the last 4 bytes of the chunk before it, so
    // the reader runs out of data inside a chunk and does not merely miss the end marker.
    png.resize(png.size() - 16);
    return png;
}

// Every case runs in a scratch directory holding these inputs.
void WriteFixtures(const ScratchDir& dir) {
    // The well-formed input: 16 * 16 is 256, just the raster length given. Cases about options or
    // output paths use it so that the image itself gives no reason to refuse.
    WriteBytes(dir / "good.pgm", PgmWithRaster("P5\n16 16\n255\n", 256));
    // The same header as good.pgm with 10 raster bytes, which is where "10 of 256 bytes" in the
    // expected message comes from.
    WriteBytes(dir / "truncated.pgm", PgmWithRaster("P5\n16 16\n255\n", 10));
    // 30000 * 30000 is 900000000 pixels, above the 134217728 in the expected message. Only 10
    // raster bytes follow, so the file would also count as truncated; the case therefore requires
    // the declared size to be checked before the raster is measured, and the fixture stays tiny.
    WriteBytes(dir / "huge.pgm", PgmWithRaster("P5\n30000 30000\n255\n", 10));
    // 4294967296 is 2^32, which becomes 0 when cut to 32 bits, and the product of the two sides,
    // 2^64, becomes 0 in 64 bits. A reader that multiplied first could take this for an empty
    // image; the expected message names the width, so each side has to be range-checked as it is
    // read.
    WriteBytes(dir / "overflow.pgm", PgmWithRaster("P5\n4294967296 4294967296\n255\n", 10));
    WriteBytes(dir / "header.pgm", Text("P5\n16"));
    WriteBytes(dir / "cut.png", CutPng());
    WriteBytes(dir / "text.txt", Text("hello\n"));
    // A 4x4 nv12 frame takes 16 luma and 8 chroma bytes, 24 in all. 37 bytes are one frame and 13
    // left over, so the size is no multiple of the frame.
    WriteBytes(dir / "odd.nv12", std::vector<uint8_t>(37, 1));
    // The empty files differ only in their extension. They let the cases check that raw, image and
    // y4m input names all lead to the same "input is empty" message.
    WriteBytes(dir / "empty.y8", {});
    WriteBytes(dir / "empty.pgm", {});
    WriteBytes(dir / "empty.y4m", {});
    // One whole 16x16 y8 frame, for the raw cases in which something other than the input's size
    // has to be the reason for the refusal.
    WriteBytes(dir / "frame.y8", std::vector<uint8_t>(256, 40));
    // Two frames of 1281x721 I420 as GStreamer lays them out: luma 1284 * 722 = 927048 bytes, and
    // two chroma planes of 644 * 361 = 232484 each, together 1392016. The 2784032 bytes hold two
    // packed frames of 1386403 with 11226 left over, so the size fits the padded layout and not
    // the packed one.
    WriteBytes(dir / "gst-i420.raw", std::vector<uint8_t>(2 * 1392016, 40));
    // y4m streams of 4x2 4:2:0 frames (12 bytes each).
    const std::string y4m = "YUV4MPEG2 W4 H2 F25:1 Ip A1:1 C420jpeg\n";
    // The marker line takes 6 bytes and the pixels 12: 8 of luma and 2 for each chroma plane of a
    // 4x2 picture. The offsets used to cut the streams below count from the start of this string.
    const std::string frame = "FRAME\n" + std::string(12, '\x28');
    WriteBytes(dir / "good.y4m", Text(y4m + frame + frame));
    // Ten-bit samples take two bytes each, so 12 samples need the 24 bytes given here. The frame
    // is complete, which leaves the chroma layout in the header as the reason to refuse the
    // stream.
    WriteBytes(dir / "tenbit.y4m",
               Text("YUV4MPEG2 W4 H2 C420p10 XYSCSS=420P10\nFRAME\n" + std::string(24, '\x01')));
    // The first 10 bytes of a frame are its 6-byte marker line and 4 pixel bytes, hence "4 of 12
    // bytes" in the expected message. A complete frame comes first, so the fault lies in frame 1,
    // counting from 0.
    WriteBytes(dir / "cut.y4m", Text(y4m + frame + frame.substr(0, 10)));
    // Here the stream stops within the word FRAME itself. The case expects this to be told apart
    // both from a clean end after frame 0 and from a frame whose pixels are cut.
    WriteBytes(dir / "cutheader.y4m", Text(y4m + frame + "FRA"));
    // The second marker begins with FRAME but goes on with a letter, where y4m allows only a space
    // before parameters or the newline. Its 12 pixel bytes are all there, so a reader that
    // compared just the first five characters might let it pass.
    WriteBytes(dir / "badframe.y4m", Text(y4m + frame + "FRAMEX\n" + std::string(12, '\x28')));
    // A valid stream header and nothing after it. This is not the same as an empty file: the
    // expected message says that the stream has no frame, not that the input is empty.
    WriteBytes(dir / "noframe.y4m", Text(y4m));
    // The header has a width and a height but no newline to end it, so it has to be refused as
    // truncated although the fields read so far make sense.
    WriteBytes(dir / "noline.y4m", Text("YUV4MPEG2 W4 H2"));
    ::mkdir((dir / "sub").c_str(), 0777);
}

// One run of the tool and what it must answer. Options and paths go in args without the program
// name, so an empty list stands for a call with no arguments at all.
struct ErrorCase {
    // Becomes the last part of the test's name through the lambda given to each instantiation.
    // GoogleTest accepts only letters, digits and underscores there, and a name may occur only
    // once within an instantiation.
    const char* name;
    std::vector<std::string> args;  // "@" is replaced by the scratch directory
    // In the tables below 2 goes with a request the tool cannot accept, 3 with an unusable input,
    // 4 with an output that cannot be written and 5 with a request the library turns down. Exit
    // code 1, where the library reports failure but output is still written, has its own test at
    // the end.
    int exitCode;
    // The whole line and not a part of it: the test compares it for equality with the last line on
    // standard error, so any change to a message's wording has to be made here too.
    std::string lastLine;  // "@" likewise
};

// Goes through the text once and appends to a new string, so an "@" inside the directory's own
// path is not expanded again. Every "@" in the text is replaced, which means that a case cannot
// pass a literal one to the tool or expect it in a message.
std::string Expand(const std::string& text, const std::string& dir) {
    std::string out;
    for (char c : text) out += c == '@' ? dir : std::string(1, c);
    return out;
}

// Holds no state; the scratch directory is local to the test body, so cases share no files and can
// run in any order. The four instantiations below feed their tables to the one TEST_P. The two
// plain tests at the end share the suite name but do not derive from this class, and they run
// without an "Usage/" or similar prefix, so a filter of "ToolErrors.*" selects just those two.
class ToolErrors : public ::testing::TestWithParam<ErrorCase> {};

// Builds the fixtures, notes the directory listing, runs the tool and then compares exit code,
// last message and listing. The same body serves every table, so a case added to any of them is
// also checked for leftover files; a run that is meant to write output needs a test of its own.
TEST_P(ToolErrors, ExitCodeMessageAndNoOutput) {
    const ErrorCase& c = GetParam();
    ScratchDir dir;
    WriteFixtures(dir);
    // Has to be taken after the fixtures are written and before the tool runs. Earlier, the
    // fixtures themselves would count as leftovers; later, a file left by the tool would be part
    // of the reference and go unnoticed.
    const std::vector<std::string> before = dir.List();
    std::vector<std::string> args;
    // The scratch path is known only at run time, while the tables are built beforehand, so the
    // marker is replaced here and, for the expected message, again below.
    for (const auto& arg : c.args) args.push_back(Expand(arg, dir.path()));
    const ToolRun run = RunTool(dir, args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::vector<std::string> lines = run.ErrLines();
    // Stops the test here if nothing was printed, because back() on an empty vector is undefined.
    // The other checks use EXPECT, so one mismatch does not hide the rest.
    ASSERT_FALSE(lines.empty());
    // The tool's own message has to come last: lines from the library may precede it, but nothing
    // may follow it.
    EXPECT_EQ(lines.back(), Expand(c.lastLine, dir.path()));
    // Exactly one line of the tool's own; any others are the library's.
    size_t own = 0;
    // rfind with position 0 can match only at the very start, so this is a starts-with test. A
    // line that mentions the prefix further on does not count.
    for (const auto& line : lines) own += line.rfind("vornswproc: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(own, 1u) << run.err;
    // Compares the listings as a whole, so an entry that has vanished fails the test just as an
    // added one does.
    EXPECT_EQ(dir.List(), before) << "no output and no temporary file may be left";
}

const std::string kRejected =
    "vornswproc: the library rejected the request (SWResultInvalidArg); no output written";
// An LTM request the library turns down: its line and the value named.
std::string LtmRejected(const std::string& value, bool withLine = true) {
    // The value is the list of offending options as the user would type them, joined by ", " when
    // there are several. Without withLine the library's own words, ": Invalid inputs", are left
    // out after the result name; the raw input case expects that shorter form. The rest of the
    // sentence is the same for both.
    return std::string("vornswproc: the library rejected the request (SWResultInvalidArg") +
           (withLine ? ": Invalid inputs" : "") +
           "): it takes --contrast, --gray-point and --clip-limit above 0 and a --grid of at "
           "least 1x1, not " +
           value + "; no output written (--verbose shows the library's lines)";
}

// Refusals that come from the command line, with exit code 2 except GstreamerSizedDumpReadPacked,
// where the file's size decides and the code is 3. Several raw cases name good.pgm, whose 269
// bytes are no whole number of 4x4 frames of 24 bytes; they still expect the option's message, so
// options must be checked before the input's size. FrameSizeBelowPlanes follows from 16 luma plus
// 8 chroma bytes: plane 1 ends at 24, beyond 20. The "sub/.." spelling relies on the directory
// made with the fixtures.
INSTANTIATE_TEST_SUITE_P(
    Usage, ToolErrors,
    ::testing::Values(
        ErrorCase{"NoCommand", {}, 2, "vornswproc: A subcommand is required (see --help)"},
        ErrorCase{"UnknownCommand",
                  {"tonemap", "@/good.pgm"},
                  2,
                  "vornswproc: unknown command 'tonemap' (commands: gtm, ltm, curve, stats, tune; "
                  "see --help)"},
        ErrorCase{"NoMode",
                  {"gtm", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: gtm needs --adaptive or --gamma G [--gain K]"},
        ErrorCase{"AdaptiveAndGamma",
                  {"gtm", "--adaptive", "--gamma", "2", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: --adaptive excludes --gamma (see --help)"},
        ErrorCase{"MissingOutput",
                  {"gtm", "--adaptive", "@/good.pgm"},
                  2,
                  "vornswproc: output is required (see --help)"},
        // A value the tool cannot take: what the option needs, an example,
        // the value given; never CLI11's own words.
        ErrorCase{"GammaNotANumber",
                  {"gtm", "--gamma", "bright", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: --gamma: needs a number, for example --gamma 2.2, not 'bright' "
                  "(see --help)"},
        ErrorCase{"GainNotANumber",
                  {"curve", "--gamma", "2", "--gain", "1,5"},
                  2,
                  "vornswproc: --gain: needs a number, for example --gain 1.5, not '1,5' (see "
                  "--help)"},
        ErrorCase{"ContrastNotANumber",
                  {"ltm", "--contrast", "", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: --contrast: needs a number, for example --contrast 1.2, not '' "
                  "(see --help)"},
        ErrorCase{"MeanNotANumber",
                  {"curve", "--adaptive", "--mean", "dark"},
                  2,
                  "vornswproc: --mean: needs a number, for example --mean 40, not 'dark' (see "
                  "--help)"},
        ErrorCase{"JobsAboveTheLimit",
                  {"stats", "--jobs", "1025", "@/good.pgm"},
                  2,
                  "vornswproc: --jobs: needs a whole number from 1 to 1024, for example --jobs 4, "
                  "not '1025' (see --help)"},
        // A negative count would wrap to 2^64 - 1 in an unsigned option.
        ErrorCase{"FrameSizeNegative",
                  {"gtm", "--adaptive", "--format", "y8", "--size", "16x16", "--frame-size", "-1",
                   "@/frame.y8", "@/out.y8"},
                  2,
                  "vornswproc: --frame-size: needs a byte count, for example --frame-size "
                  "1388160, not '-1' (see --help)"},
        ErrorCase{"UnknownLayout",
                  {"gtm", "--adaptive", "--format", "y8", "--size", "16x16", "--layout", "gst",
                   "@/frame.y8", "@/out.y8"},
                  2,
                  "vornswproc: --layout takes packed or gstreamer, not 'gst'"},
        ErrorCase{"GstreamerLayoutWithStride",
                  {"gtm", "--adaptive", "--format", "y8", "--size", "16x16", "--layout",
                   "gstreamer", "--stride", "16", "@/frame.y8", "@/out.y8"},
                  2,
                  "vornswproc: --layout gstreamer gives every stride and offset and the frame "
                  "size: leave out --stride, --plane-strides, --plane-offsets and --frame-size"},
        // 1281x721 I420: GStreamer pads the rows to 4 bytes and the luma to 722
        // rows (1392016 bytes a frame); packed it is 1386403.
        ErrorCase{"GstreamerSizedDumpReadPacked",
                  {"gtm", "--adaptive", "--format", "i420", "--size", "1281x721", "@/gst-i420.raw",
                   "@/out.raw"},
                  3,
                  "vornswproc: @/gst-i420.raw: 2784032 bytes are no whole number of "
                  "1386403-byte packed frames, but 2 frames of 1392016 bytes in GStreamer's "
                  "layout: add --layout gstreamer"},
        // A y4m stream's header gives its format and size; --format would
        // read its headers as pixels.
        ErrorCase{
            "FormatForAY4mStream",
            {"gtm", "--adaptive", "--format", "i420", "--size", "4x2", "@/good.y4m", "@/out.i420"},
            2,
            "vornswproc: @/good.y4m is a y4m stream, whose header gives its format and "
            "size: drop --format, --size and the layout options"},
        ErrorCase{
            "FormatForAY4mStreamInStats",
            {"stats", "--format", "i420", "--size", "4x2", "@/good.y4m", "--csv", "@/out.csv"},
            2,
            "vornswproc: @/good.y4m is a y4m stream, whose header gives its format and "
            "size: drop --format, --size and the layout options"},
        ErrorCase{"UnknownFormat",
                  {"gtm", "--adaptive", "--format", "yuy2", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: --format: 'yuy2' is not a format; formats: y8, nv12, nv21, i420, "
                  "yv12, nv16, nv61, i422, i444, or GStreamer's or ffmpeg's names for them (see "
                  "--help)"},
        ErrorCase{"FormatWithoutSize",
                  {"gtm", "--adaptive", "--format", "y8", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: --format needs --size WxH (for example --size 1920x1080)"},
        ErrorCase{"SizeWithoutFormat",
                  {"gtm", "--adaptive", "--size", "4x4", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: --size and --stride apply to raw input: give --format too"},
        ErrorCase{
            "SizeNotWxH",
            {"gtm", "--adaptive", "--format", "y8", "--size", "1920*1080", "@/good.pgm",
             "@/out.pgm"},
            2,
            "vornswproc: --size needs WxH or a size name, for example 1920x1080 or hd1080, not "
            "'1920*1080'"},
        ErrorCase{"MisspeltOption",
                  {"gtm", "--gama", "2", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: unknown option --gama; did you mean --gamma?"},
        ErrorCase{"MisspeltOptionWithValue",
                  {"curve", "--adaptive", "--maen=40"},
                  2,
                  "vornswproc: unknown option --maen; did you mean --mean?"},
        ErrorCase{"UnknownOption",
                  {"ltm", "--sharpen", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: unknown option --sharpen (see --help)"},
        ErrorCase{"MisspeltCommand",
                  {"gmt", "--adaptive", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: unknown command 'gmt'; did you mean gtm? (commands: gtm, ltm, "
                  "curve, stats, tune; see --help)"},
        ErrorCase{"QuietAndVerbose",
                  {"gtm", "--adaptive", "--quiet", "--verbose", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: --quiet excludes --verbose (see --help)"},
        ErrorCase{"PlotNeitherSvgNorPng",
                  {"curve", "--gamma", "2", "--plot", "@/c.jpg"},
                  2,
                  "vornswproc: --plot draws into a .svg, .png or .pdf file, not @/c.jpg"},
        ErrorCase{"OutputIsTheInput",
                  {"gtm", "--adaptive", "@/good.pgm", "@/good.pgm"},
                  2,
                  "vornswproc: @/good.pgm is the input file @/good.pgm; give --overwrite to "
                  "replace it"},
        ErrorCase{"RawOutputIsTheInputByAnotherName",
                  {"gtm", "--adaptive", "--format", "y8", "--size", "16x16", "@/frame.y8",
                   "@/sub/../frame.y8"},
                  2,
                  "vornswproc: @/sub/../frame.y8 is the input file @/frame.y8; give --overwrite "
                  "to replace it"},
        ErrorCase{"PlaneStridesWithStride",
                  {"gtm", "--adaptive", "--format", "nv12", "--size", "4x4", "--stride", "4",
                   "--plane-strides", "4,4", "@/good.pgm", "@/out.nv12"},
                  2,
                  "vornswproc: --stride excludes --plane-strides (see --help)"},
        ErrorCase{"PlaneStridesNotNumbers",
                  {"gtm", "--adaptive", "--format", "nv12", "--size", "4x4", "--plane-strides",
                   "4;4", "@/good.pgm", "@/out.nv12"},
                  2,
                  "vornswproc: --plane-strides needs byte counts separated by commas, for example "
                  "1284,644,644, not '4;4'"},
        ErrorCase{"PlaneOffsetsCount",
                  {"gtm", "--adaptive", "--format", "i420", "--size", "4x4", "--plane-offsets",
                   "0,16", "@/good.pgm", "@/out.i420"},
                  2,
                  "vornswproc: --plane-offsets needs 3 values for i420 (one a plane), not 2"},
        ErrorCase{"PlaneOptionWithoutFormat",
                  {"gtm", "--adaptive", "--frame-size", "300", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: --plane-strides, --plane-offsets and --frame-size apply to raw "
                  "input: give --format too"},
        ErrorCase{"StatsPlaneOptionWithoutFormat",
                  {"stats", "--plane-offsets", "0", "@/good.pgm"},
                  2,
                  "vornswproc: --plane-strides, --plane-offsets and --frame-size apply to raw "
                  "input: give --format too"},
        ErrorCase{"FrameSizeBelowPlanes",
                  {"gtm", "--adaptive", "--format", "nv21", "--size", "4x4", "--frame-size", "20",
                   "@/good.pgm", "@/out.nv21"},
                  2,
                  "vornswproc: plane 1 ends at byte 24, beyond the frame of 20 bytes"},
        ErrorCase{"Y4mToPng",
                  {"gtm", "--adaptive", "@/good.y4m", "@/out.png"},
                  2,
                  "vornswproc: y4m input is written as y4m, not as @/out.png"},
        ErrorCase{"PgmToY4m",
                  {"gtm", "--adaptive", "@/good.pgm", "@/out.y4m"},
                  2,
                  "vornswproc: a y4m output needs a y4m input; @/good.pgm is not one"},
        ErrorCase{
            "RawToY4m",
            {"gtm", "--adaptive", "--format", "y8", "--size", "16x16", "@/frame.y8", "@/out.y4m"},
            2,
            "vornswproc: raw input is written raw, not as @/out.y4m"},
        ErrorCase{"StrideBelowWidth",
                  {"gtm", "--adaptive", "--format", "y8", "--size", "8x2", "--stride", "4",
                   "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: stride 4 is smaller than the width 8"},
        ErrorCase{"SizeAboveLimit",
                  {"gtm", "--adaptive", "--format", "y8", "--size", "40000x40000", "@/good.pgm",
                   "@/out.pgm"},
                  2,
                  "vornswproc: image dimensions 40000x40000 exceed the limit of 32768 per side"},
        ErrorCase{
            "RawToPng",
            {"gtm", "--adaptive", "--format", "y8", "--size", "16x16", "@/frame.y8", "@/out.png"},
            2,
            "vornswproc: raw input is written raw, not as @/out.png"},
        ErrorCase{"JobsZero",
                  {"gtm", "--adaptive", "--jobs", "0", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: --jobs: needs a whole number from 1 to 1024, for example --jobs 4, "
                  "not '0' (see --help)"},
        ErrorCase{"GridNotXxY",
                  {"ltm", "--grid", "8", "@/good.pgm", "@/out.pgm"},
                  2,
                  "vornswproc: --grid needs XxY, for example 8x8, not '8'"},
        ErrorCase{"MeanWithoutAdaptive",
                  {"curve", "--gamma", "2", "--mean", "3"},
                  2,
                  "vornswproc: --mean 3 is the mean of the adaptive curve: give --adaptive too "
                  "(curve --adaptive --mean 3)"},
        ErrorCase{
            "StrideZero",
            {"stats", "--format", "y8", "--size", "16x16", "--stride", "0", "@/frame.y8"},
            2,
            "vornswproc: --stride: needs a row pitch in bytes of at least the width (leave it "
            "out for the width), not '0' (see --help)"},
        ErrorCase{"MarginNegative",
                  {"stats", "@/good.pgm", "--margin", "-1"},
                  2,
                  "vornswproc: --margin needs a distance in luma levels of 0 or more (for example "
                  "--margin 2), not '-1'"},
        ErrorCase{"StatsPlotNeitherSvgNorPng",
                  {"stats", "@/good.pgm", "--plot", "@/st.txt"},
                  2,
                  "vornswproc: --plot draws into a .svg, .png or .pdf file, not @/st.txt"},
        ErrorCase{"StatsTableToStdout",
                  {"gtm", "--adaptive", "--format", "y8", "--size", "16x16", "@/frame.y8",
                   "@/out.y8", "--stats", "-"},
                  2,
                  "vornswproc: --stats writes a file, not standard output: name a file, for "
                  "example --stats stats.csv"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// Here the command line is acceptable and the input is at fault, so each case exits with 3. Frames
// are counted from 0: "frame 1" in the y4m messages is the second one. Those streams start with a
// good frame, so a tool that writes while it reads has something to clean up, and the listing
// check would show a partial or temporary output. Both gtm and ltm, and for some inputs stats, are
// tried, since each command has to give the same message.
INSTANTIATE_TEST_SUITE_P(
    Input, ToolErrors,
    ::testing::Values(
        ErrorCase{"Missing",
                  {"gtm", "--adaptive", "@/missing.pgm", "@/out.pgm"},
                  3,
                  "vornswproc: cannot open @/missing.pgm: No such file or directory"},
        ErrorCase{"Directory",
                  {"gtm", "--adaptive", "@/sub", "@/out.pgm"},
                  3,
                  "vornswproc: @/sub is a directory"},
        ErrorCase{"TruncatedRaster",
                  {"gtm", "--adaptive", "@/truncated.pgm", "@/out.pgm"},
                  3,
                  "vornswproc: @/truncated.pgm: PGM raster truncated: 10 of 256 bytes"},
        ErrorCase{"TruncatedHeader",
                  {"gtm", "--adaptive", "@/header.pgm", "@/out.pgm"},
                  3,
                  "vornswproc: @/header.pgm: PGM header truncated before height"},
        ErrorCase{"HugeDeclaredSize",
                  {"gtm", "--adaptive", "@/huge.pgm", "@/out.pgm"},
                  3,
                  "vornswproc: @/huge.pgm: image of 30000x30000 pixels exceeds the limit of "
                  "134217728 pixels"},
        ErrorCase{"OverflowingDimensions",
                  {"gtm", "--adaptive", "@/overflow.pgm", "@/out.pgm"},
                  3,
                  "vornswproc: @/overflow.pgm: PGM header: width 4294967296 is out of range"},
        ErrorCase{"CutPng",
                  {"gtm", "--adaptive", "@/cut.png", "@/out.png"},
                  3,
                  "vornswproc: @/cut.png: PNG data: read beyond end of data"},
        ErrorCase{"EmptyImage",
                  {"gtm", "--adaptive", "@/empty.pgm", "@/out.pgm"},
                  3,
                  "vornswproc: @/empty.pgm: input is empty"},
        // Empty is "input is empty" whatever the names say: not "a y4m output
        // needs a y4m input".
        ErrorCase{"EmptyY4m",
                  {"gtm", "--adaptive", "@/empty.y4m", "@/out.y4m"},
                  3,
                  "vornswproc: @/empty.y4m: input is empty"},
        ErrorCase{"LtmOfEmptyY4m",
                  {"ltm", "@/empty.y4m", "@/out.y4m"},
                  3,
                  "vornswproc: @/empty.y4m: input is empty"},
        ErrorCase{"StatsOfEmptyY4m",
                  {"stats", "@/empty.y4m"},
                  3,
                  "vornswproc: @/empty.y4m: input is empty"},
        ErrorCase{"StatsOfAnEmptyImage",
                  {"stats", "@/good.pgm", "@/empty.pgm"},
                  3,
                  "vornswproc: @/empty.pgm: input is empty"},
        ErrorCase{"NeitherPgmNorPng",
                  {"gtm", "--adaptive", "@/text.txt", "@/out.pgm"},
                  3,
                  "vornswproc: @/text.txt: neither PGM (P5), PNG nor y4m; for a raw frame give "
                  "--format and --size"},
        // y4m streams: refused whole, whatever frames came before the fault.
        ErrorCase{"Y4mTenBit",
                  {"gtm", "--adaptive", "@/tenbit.y4m", "@/out.y4m"},
                  3,
                  "vornswproc: @/tenbit.y4m: y4m chroma layout C420p10 is not supported (8-bit "
                  "420, 422, 444 and mono only)"},
        ErrorCase{"Y4mTenBitStats",
                  {"stats", "@/tenbit.y4m", "--csv", "@/out.csv"},
                  3,
                  "vornswproc: @/tenbit.y4m: y4m chroma layout C420p10 is not supported (8-bit "
                  "420, 422, 444 and mono only)"},
        ErrorCase{"Y4mCutInsideAFrame",
                  {"gtm", "--gamma", "2", "@/cut.y4m", "@/out.y4m"},
                  3,
                  "vornswproc: @/cut.y4m: y4m stream ended inside frame 1 (4 of 12 bytes)"},
        ErrorCase{"Y4mCutInsideAFrameHeader",
                  {"ltm", "@/cutheader.y4m", "@/out.y4m"},
                  3,
                  "vornswproc: @/cutheader.y4m: y4m frame 1: FRAME header truncated"},
        ErrorCase{"Y4mBadFrameHeader",
                  {"gtm", "--adaptive", "@/badframe.y4m", "@/out.y4m"},
                  3,
                  "vornswproc: @/badframe.y4m: y4m frame 1: no FRAME header"},
        ErrorCase{"Y4mNoFrame",
                  {"gtm", "--adaptive", "@/noframe.y4m", "@/out.y4m"},
                  3,
                  "vornswproc: @/noframe.y4m: y4m stream has no frame"},
        ErrorCase{"Y4mHeaderWithoutEnd",
                  {"gtm", "--adaptive", "@/noline.y4m", "@/out.y4m"},
                  3,
                  "vornswproc: @/noline.y4m: y4m stream header truncated"},
        ErrorCase{
            "RawNotWholeFrames",
            {"gtm", "--adaptive", "--format", "nv12", "--size", "4x4", "@/odd.nv12", "@/out.nv12"},
            3,
            "vornswproc: @/odd.nv12: input size 37 is not a whole number of nv12 frames of "
            "24 bytes"},
        ErrorCase{
            "RawEmpty",
            {"gtm", "--adaptive", "--format", "y8", "--size", "4x4", "@/empty.y8", "@/out.y8"},
            3,
            "vornswproc: @/empty.y8: input is empty"},
        ErrorCase{"RawMissing",
                  {"ltm", "--format", "y8", "--size", "4x4", "@/missing.y8", "@/out.y8"},
                  3,
                  "vornswproc: cannot open @/missing.y8: No such file or directory"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// The three cases where the report folder collides with another output are conflicts within the
// command line and exit with 2; the others fail on the file system and exit with 4. The colliding
// path does not exist before the run, so the check cannot rest on looking up an existing file:
// "@/sub/../o.pgm/" has to be recognised as "@/o.pgm" from the path, trailing slash included. In
// the two report folder failures with exit code 4 the image output itself could be written, yet it
// must not be left behind.
INSTANTIATE_TEST_SUITE_P(
    Output, ToolErrors,
    ::testing::Values(
        // A report folder where an output is to be written: refused before
        // any work, not after OUT is written.
        ErrorCase{"ReportAtOut",
                  {"gtm", "--adaptive", "@/good.y4m", "@/o.y4m", "--report", "@/o.y4m"},
                  2,
                  "vornswproc: --report @/o.y4m is the output @/o.y4m; give --report a folder of "
                  "its own"},
        ErrorCase{"ReportAtOutSpeltOtherwise",
                  {"gtm", "--adaptive", "@/good.pgm", "@/o.pgm", "--report", "@/sub/../o.pgm/"},
                  2,
                  "vornswproc: --report @/sub/../o.pgm/ is the output @/o.pgm; give --report a "
                  "folder of its own"},
        ErrorCase{"ReportAtStats",
                  {"gtm", "--adaptive", "@/good.y4m", "@/o.y4m", "--stats", "@/s.csv", "--report",
                   "@/s.csv"},
                  2,
                  "vornswproc: --report @/s.csv is --stats @/s.csv; give --report a folder of its "
                  "own"},
        ErrorCase{"NoSuchDirectory",
                  {"gtm", "--adaptive", "@/good.pgm", "@/nodir/out.pgm"},
                  4,
                  "vornswproc: cannot write @/nodir/out.pgm: No such file or directory"},
        ErrorCase{"OutputIsADirectory",
                  {"gtm", "--adaptive", "@/good.pgm", "@/sub"},
                  4,
                  "vornswproc: cannot write @/sub: Is a directory"},
        ErrorCase{"RawOutputIsADirectory",
                  {"gtm", "--adaptive", "--format", "y8", "--size", "16x16", "@/frame.y8", "@/sub"},
                  4,
                  "vornswproc: cannot write @/sub: Is a directory"},
        ErrorCase{"ReportFolderCannotBeMade",
                  {"gtm", "--adaptive", "@/good.pgm", "@/out.pgm", "--report", "@/nodir/report"},
                  4,
                  "vornswproc: cannot create report directory @/nodir/report: No such file or "
                  "directory"},
        ErrorCase{"ReportFolderIsAFile",
                  {"gtm", "--adaptive", "--format", "y8", "--size", "16x16", "@/frame.y8",
                   "@/out.y8", "--report", "@/good.pgm"},
                  4,
                  "vornswproc: cannot write report: @/good.pgm is not a directory"},
        ErrorCase{"PlotNoSuchDirectory",
                  {"curve", "--gamma", "2", "--plot", "@/nodir/c.svg"},
                  4,
                  "vornswproc: cannot write @/nodir/c.svg: No such file or directory"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// These values are well formed, so they pass the option parser and it is the library that refuses
// them, with exit code 5. Compare "--grid 8", which has no second number and is a usage error,
// with "--grid 8x-1", which reaches the library. GridNegative also shows that --quiet does not
// silence the error line. TwoValues expects both bad values to be named in one message, and
// RawSequence expects the form without the library's words.
INSTANTIATE_TEST_SUITE_P(
    Rejected, ToolErrors,
    ::testing::Values(ErrorCase{"ContrastZero",
                                {"ltm", "--contrast", "0", "@/good.pgm", "@/out.pgm"},
                                5,
                                LtmRejected("--contrast 0")},
                      ErrorCase{"ClipLimitNegative",
                                {"ltm", "--clip-limit", "-1", "@/good.pgm", "@/out.pgm"},
                                5,
                                LtmRejected("--clip-limit -1")},
                      ErrorCase{"GridZero",
                                {"ltm", "--grid", "0x8", "@/good.pgm", "@/out.pgm"},
                                5,
                                LtmRejected("--grid 0x8")},
                      ErrorCase{"GridNegative",
                                {"ltm", "--grid", "8x-1", "--quiet", "@/good.pgm", "@/out.pgm"},
                                5,
                                LtmRejected("--grid 8x-1")},
                      ErrorCase{
                          "TwoValues",
                          {"ltm", "--gray-point", "0", "--grid", "8x0", "@/good.pgm", "@/out.pgm"},
                          5,
                          LtmRejected("--gray-point 0, --grid 8x0")},
                      ErrorCase{"RawSequence",
                                {"ltm", "--grid", "0x0", "--format", "y8", "--size", "16x16",
                                 "@/frame.y8", "@/out.y8"},
                                5,
                                LtmRejected("--grid 0x0", false)}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// Looks at what the table cannot: standard output, and the exact set of lines on standard error.
// The first request is the same as the ContrastZero case, which already checks that no file is
// left.
TEST(ToolErrors, RejectionShowsTheResultAndWithVerboseTheLibraryLine) {
    ScratchDir dir;
    WriteFixtures(dir);
    ToolRun run = RunTool(dir, {"ltm", "--contrast", "0", dir / "good.pgm", dir / "out.pgm"});
    EXPECT_EQ(run.exitCode, 5);
    // The number in brackets belongs to the library's result and is not the exit code: the result
    // is 4 while the process exits with 5.
    EXPECT_EQ(run.out, "result: SWResultInvalidArg (4)\n");
    // Comparing the complete list, not just its last line, shows that the library's own lines are
    // held back unless --verbose is given.
    EXPECT_EQ(run.ErrLines(), std::vector<std::string>{LtmRejected("--contrast 0")});
    run = RunTool(dir, {"ltm", "--contrast", "0", "--verbose", dir / "good.pgm", dir / "out.pgm"});
    // With --verbose the library's line comes first and the tool's message stays last and
    // unchanged. The expected text includes the source position that the library logs, so moving
    // that log statement within its file means updating this string.
    EXPECT_EQ(run.ErrLines(),
              (std::vector<std::string>{"E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:405 "
                                        "SWProcessApplyLTM() Invalid inputs",
                                        LtmRejected("--contrast 0")}));
}

// The counterpart to the table cases: exit code 1 tells the caller that the library reported a
// failure, but the output file is there and has to be complete. That is why this run cannot go
// through the parameterised test, which demands an unchanged directory.
TEST(ToolErrors, FailedResultStillWritesTheLibrarysOutput) {
    // Gamma 0 is reported and mapped with exponent 1: gain 2 doubles levels.
    ScratchDir dir;
    WriteFixtures(dir);
    // A gamma of 0 is a valid number, so it passes the option check that stops "bright" and gets
    // as far as the library.
    const ToolRun run = RunTool(dir, {"gtm", "--gamma", "0", "--gain", "2", "--verbose",
                                      dir / "good.pgm", dir / "out.pgm"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "library: gain 2.000000, gamma 0.000000\nresult: SWResultFailed (1)\n");
    // The order matters as well as the text: the library first logs the request, then its
    // complaint, and the tool's summary closes the list, quoting the complaint. The two library
    // lines carry their source position, so they depend on where the log statements stand.
    EXPECT_EQ(run.ErrLines(),
              (std::vector<std::string>{
                  "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:305 SWProcessApplyFixedGTM() "
                  "Applying Fixed GTM, width: 16, height: 16, stride: 16, gamma: 0.000000, gain: "
                  "2.000000",
                  "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:309 SWProcessApplyFixedGTM() "
                  "Invalid values 0.000000 2.000000",
                  "vornswproc: gamma 0 is not above zero: the library tone-mapped with exponent "
                  "1.0 and returned SWResultFailed (library: Invalid values 0.000000 2.000000); "
                  "give a gamma above 0"}));
    std::vector<uint8_t> expected = Text("P5\n16 16\n255\n");
    // An exponent of 1 leaves the level alone and the gain of 2 turns 40 into 80, far enough below
    // 255 that no clipping is involved. An output that merely copied the input would still hold 40
    // and fail.
    expected.resize(expected.size() + 256, 80);
    // Compares the whole file, so the header has to be written in exactly this form, and a missing
    // or surplus raster byte fails as well as a wrong level.
    EXPECT_EQ(ReadBytes(dir / "out.pgm"), expected);
}

}  // namespace
}  // namespace VornToolTest
