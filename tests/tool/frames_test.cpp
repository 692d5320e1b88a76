// Frames as pipelines write them: y4m streams made by ffmpeg and GStreamer's
// y4menc, through files and pipes, against the raw run of the same frames;
// every raw format at odd sizes and with padded plane layouts, against the
// y8 run of its luma plane.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tool_test_util.h"

namespace VornToolTest {
namespace {

// ---- Raw formats at odd sizes ------------------------------------------------

// One plane of a test frame, laid out by the test itself.
struct Plane {
    size_t rowBytes, rows;
};

struct OddCase {
    const char* name;
    const char* format;         // as given to --format
    std::vector<Plane> chroma;  // the chroma planes of a 5x3 frame
    bool padded;                // describe the frame with the three layout options
};

constexpr int32_t kWidth = 5, kHeight = 3;

// A frame's planes, their strides and offsets, and the frame size.
struct TestLayout {
    std::vector<Plane> planes;
    std::vector<size_t> strides, offsets;
    size_t frameBytes = 0;
};

// Packed, or every row 3 bytes longer, 5 bytes between planes (in reverse
// order, chroma first) and 7 bytes after the last.
TestLayout LayoutOf(const OddCase& c) {
    TestLayout layout;
    layout.planes.push_back({size_t(kWidth), size_t(kHeight)});
    for (const Plane& plane : c.chroma) layout.planes.push_back(plane);
    const size_t pad = c.padded ? 3 : 0, gap = c.padded ? 5 : 0;
    for (const Plane& plane : layout.planes) layout.strides.push_back(plane.rowBytes + pad);
    layout.offsets.resize(layout.planes.size());
    size_t at = 0;
    for (size_t k = 0; k < layout.planes.size(); ++k) {
        const size_t p = c.padded ? layout.planes.size() - 1 - k : k;
        layout.offsets[p] = at;
        at += layout.strides[p] * layout.planes[p].rows + gap;
    }
    layout.frameBytes = at + (c.padded ? 7 : 0);
    return layout;
}

std::string Join(const std::vector<size_t>& values) {
    std::string out;
    for (size_t v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

class OddSizes : public ::testing::TestWithParam<OddCase> {};

// The adaptive GTM depends on the whole plane's mean: the luma of every
// format is mapped as the same plane alone (y8), and nothing else changes.
TEST_P(OddSizes, LumaAsTheY8RunAndEverythingElseUntouched) {
    const OddCase& c = GetParam();
    const TestLayout layout = LayoutOf(c);
    const size_t frames = 2;
    std::vector<uint8_t> in(layout.frameBytes * frames);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(0xA0 + i % 13);
    std::vector<uint8_t> luma;  // packed, for the y8 run
    for (size_t f = 0; f < frames; ++f)
        for (size_t r = 0; r < size_t(kHeight); ++r)
            for (size_t x = 0; x < size_t(kWidth); ++x) {
                const uint8_t value = uint8_t(3 + (f * 7 + r * 5 + x * 3) % 40);  // dark: mapped up
                in[f * layout.frameBytes + layout.offsets[0] + r * layout.strides[0] + x] = value;
                luma.push_back(value);
            }
    ScratchDir dir;
    WriteBytes(dir / "in.yuv", in);
    WriteBytes(dir / "luma.y8", luma);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    std::vector<std::string> args = {"gtm",      "--adaptive",   "--quiet",
                                     "--format", c.format,       "--size",
                                     size,       dir / "in.yuv", dir / "out.yuv"};
    if (c.padded) {
        args.insert(args.end(),
                    {"--plane-strides", Join(layout.strides), "--plane-offsets",
                     Join(layout.offsets), "--frame-size", std::to_string(layout.frameBytes)});
    }
    ToolRun run = RunTool(dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = RunTool(dir, {"gtm", "--adaptive", "--quiet", "--format", "y8", "--size", size,
                        dir / "luma.y8", dir / "luma-out.y8"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> out = ReadBytes(dir / "out.yuv");
    const std::vector<uint8_t> lumaOut = ReadBytes(dir / "luma-out.y8");
    ASSERT_EQ(out.size(), in.size());
    ASSERT_EQ(lumaOut.size(), luma.size());
    ASSERT_NE(lumaOut, luma) << "the fixture must be one the mapping changes";
    std::vector<uint8_t> expected = in;
    size_t next = 0;
    for (size_t f = 0; f < frames; ++f)
        for (size_t r = 0; r < size_t(kHeight); ++r)
            for (size_t x = 0; x < size_t(kWidth); ++x)
                expected[f * layout.frameBytes + layout.offsets[0] + r * layout.strides[0] + x] =
                    lumaOut[next++];
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "byte " << i;
}

// 5x3: chroma planes of ceil(5/2) = 3 samples by ceil(3/2) = 2 rows for 4:2:0.
const std::vector<OddCase> kOddCases = {
    {"Y8", "y8", {}, false},
    {"Gray8", "GRAY8", {}, true},
    {"Nv12", "nv12", {{6, 2}}, false},
    {"Nv12Padded", "NV12", {{6, 2}}, true},
    {"Nv21", "nv21", {{6, 2}}, false},
    {"I420", "i420", {{3, 2}, {3, 2}}, false},
    {"I420Padded", "I420", {{3, 2}, {3, 2}}, true},
    {"Yv12", "yv12", {{3, 2}, {3, 2}}, false},
    {"Nv16", "nv16", {{6, 3}}, false},
    {"Nv61Padded", "nv61", {{6, 3}}, true},
    {"I422", "i422", {{3, 3}, {3, 3}}, false},
    {"Y42BPadded", "Y42B", {{3, 3}, {3, 3}}, true},
    {"I444", "i444", {{5, 3}, {5, 3}}, false},
    {"Y444Padded", "y444", {{5, 3}, {5, 3}}, true},
};

INSTANTIATE_TEST_SUITE_P(Formats, OddSizes, ::testing::ValuesIn(kOddCases),
                         [](const ::testing::TestParamInfo<OddCase>& info) {
                             return info.param.name;
                         });

// ---- y4m from ffmpeg and GStreamer -------------------------------------------

const std::string kFfmpeg = VORN_FFMPEG;
const std::string kGstLaunch = VORN_GST_LAUNCH;

bool Found(const std::string& program, const char* package) {
    if (program.find("NOTFOUND") == std::string::npos && !program.empty()) return true;
    ADD_FAILURE() << "not found at configure time (Debian package " << package << ")";
    return false;
}

bool Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    return status == 0;
}

struct Y4mSplit {
    std::string streamHeader;
    std::vector<std::string> frameHeaders;
    std::vector<uint8_t> frames;  // the frames' bytes back to back, headers removed
};

// Splits a y4m file of frames of frameBytes each, as the format defines it.
bool SplitY4m(const std::vector<uint8_t>& data, size_t frameBytes, Y4mSplit* out) {
    const std::string text(data.begin(), data.end());
    size_t pos = text.find('\n');
    if (pos == std::string::npos) return false;
    out->streamHeader = text.substr(0, pos + 1);
    for (++pos; pos < text.size();) {
        const size_t end = text.find('\n', pos);
        if (end == std::string::npos || text.compare(pos, 5, "FRAME") != 0) return false;
        out->frameHeaders.push_back(text.substr(pos, end + 1 - pos));
        pos = end + 1;
        if (pos + frameBytes > data.size()) return false;
        out->frames.insert(out->frames.end(), data.begin() + long(pos),
                           data.begin() + long(pos + frameBytes));
        pos += frameBytes;
    }
    return true;
}

struct Y4mCase {
    const char* name;
    const char* producer;  // "ffmpeg" or "gstreamer"
    const char* source;    // ffmpeg: -pix_fmt and options; GStreamer: the caps' format
    const char* chroma;    // the C parameter the producer writes
    int32_t width, height;
    const char* rawFormat;  // --format of the same frames without headers
    size_t chromaBytes;     // a frame's chroma
};

class Y4mStreams : public ::testing::TestWithParam<Y4mCase> {};

// The y4m run, through files and through pipes, is the raw run of the same
// frames with the producer's headers around them, byte for byte; its luma is
// mapped and its chroma is the input's.
TEST_P(Y4mStreams, AsTheRawRunOfTheSameFramesWithTheHeadersKept) {
    const Y4mCase& c = GetParam();
    ScratchDir dir;
    const std::string in = dir / "in.y4m";
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    if (std::string(c.producer) == "ffmpeg") {
        if (!Found(kFfmpeg, "ffmpeg")) return;
        // A dark test picture, so that the adaptive curve raises it.
        ASSERT_TRUE(Shell(Quote(kFfmpeg) + " -v error -f lavfi -i testsrc=size=" + size +
                          ":rate=5,lutyuv=y=val/3 -frames:v 3 " + c.source + " -f yuv4mpegpipe " +
                          Quote(in)));
    } else {
        if (!Found(kGstLaunch, "gstreamer1.0-tools")) return;
        ASSERT_TRUE(Shell(Quote(kGstLaunch) + " -q videotestsrc num-buffers=3 pattern=smpte ! " +
                          "video/x-raw,format=" + c.source + ",width=" + std::to_string(c.width) +
                          ",height=" + std::to_string(c.height) +
                          ",framerate=5/1 ! videobalance brightness=-0.5 ! y4menc ! filesink "
                          "location=" +
                          Quote(in)));
    }
    const size_t frameBytes = size_t(c.width) * size_t(c.height) + c.chromaBytes;
    Y4mSplit input;
    ASSERT_TRUE(SplitY4m(ReadBytes(in), frameBytes, &input)) << "not a y4m of such frames";
    ASSERT_EQ(input.frameHeaders.size(), 3u);
    ASSERT_NE(input.streamHeader.find(std::string(" C") + c.chroma + " "), std::string::npos)
        << input.streamHeader;
    WriteBytes(dir / "in.raw", input.frames);

    ToolRun run = RunTool(dir, {"gtm", "--adaptive", in, dir / "out.y4m"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("frames: 3\n"), std::string::npos) << run.out;
    ASSERT_TRUE(Shell("cat " + Quote(in) + " | " + ToolCommand() +
                      " gtm --adaptive --quiet - - > " + Quote(dir / "pipe.y4m")));
    run = RunTool(dir, {"gtm", "--adaptive", "--quiet", "--format", c.rawFormat, "--size", size,
                        dir / "in.raw", dir / "out.raw"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<uint8_t> out = ReadBytes(dir / "out.y4m");
    EXPECT_EQ(ReadBytes(dir / "pipe.y4m"), out) << "a pipe gives what a file gives";
    Y4mSplit mapped;
    ASSERT_TRUE(SplitY4m(out, frameBytes, &mapped));
    EXPECT_EQ(mapped.streamHeader, input.streamHeader);
    EXPECT_EQ(mapped.frameHeaders, input.frameHeaders);
    const std::vector<uint8_t> raw = ReadBytes(dir / "out.raw");
    ASSERT_EQ(mapped.frames.size(), raw.size());
    EXPECT_TRUE(mapped.frames == raw) << "the frames differ from the raw run's";
    const size_t lumaBytes = size_t(c.width) * size_t(c.height);
    bool lumaChanged = false;
    for (size_t f = 0; f < 3; ++f) {
        const size_t base = f * frameBytes;
        lumaChanged = lumaChanged || !std::equal(input.frames.begin() + long(base),
                                                 input.frames.begin() + long(base + lumaBytes),
                                                 mapped.frames.begin() + long(base));
        EXPECT_TRUE(std::equal(input.frames.begin() + long(base + lumaBytes),
                               input.frames.begin() + long(base + frameBytes),
                               mapped.frames.begin() + long(base + lumaBytes)))
            << "chroma of frame " << f;
    }
    EXPECT_TRUE(lumaChanged) << "the fixture must be one the mapping changes";

    // stats reads the stream as it reads the raw frames.
    run = RunTool(dir, {"stats", in, "--csv", dir / "y4m.csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = RunTool(dir, {"stats", "--format", c.rawFormat, "--size", size, dir / "in.raw", "--csv",
                        dir / "raw.csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string y4mTable = ReadText(dir / "y4m.csv"), rawTable = ReadText(dir / "raw.csv");
    for (std::string* table : {&y4mTable, &rawTable})
        for (const std::string& name : {in, dir / "in.raw"})
            for (size_t at; (at = table->find(name)) != std::string::npos;)
                table->replace(at, name.size(), "IN");
    EXPECT_EQ(y4mTable, rawTable);
}

// Odd sizes for ffmpeg, which packs planes as y4m defines them. GStreamer
// 1.22's y4menc writes its buffers as they are, rows padded to 4 bytes, so
// its streams are y4m only at sizes GStreamer does not pad: 40x20.
INSTANTIATE_TEST_SUITE_P(
    Producers, Y4mStreams,
    ::testing::Values(
        Y4mCase{"Ffmpeg420Jpeg", "ffmpeg", "-pix_fmt yuv420p", "420jpeg", 35, 19, "i420", 360},
        Y4mCase{"Ffmpeg420Mpeg2", "ffmpeg", "-pix_fmt yuv420p -chroma_sample_location left",
                "420mpeg2", 35, 19, "i420", 360},
        Y4mCase{"Ffmpeg420PalDv", "ffmpeg", "-pix_fmt yuv420p -chroma_sample_location topleft",
                "420paldv", 35, 19, "i420", 360},
        Y4mCase{"Ffmpeg422", "ffmpeg", "-pix_fmt yuv422p", "422", 35, 19, "i422", 684},
        Y4mCase{"Ffmpeg444", "ffmpeg", "-pix_fmt yuv444p", "444", 35, 19, "i444", 1330},
        Y4mCase{"FfmpegMono", "ffmpeg", "-pix_fmt gray", "mono", 35, 19, "y8", 0},
        Y4mCase{"GstI420", "gstreamer", "I420", "420", 40, 20, "i420", 400},
        Y4mCase{"GstY42B", "gstreamer", "Y42B", "422", 40, 20, "i422", 800},
        Y4mCase{"GstY444", "gstreamer", "Y444", "444", 40, 20, "i444", 1600}),
    [](const ::testing::TestParamInfo<Y4mCase>& info) { return info.param.name; });

// Streams the tool does not read are refused before anything is written,
// from a file as from a pipe; a cut stream too.
TEST(Y4mStreams, TenBitAndCutStreamsAreRefusedWithNothingWritten) {
    if (!Found(kFfmpeg, "ffmpeg")) return;
    ScratchDir dir;
    const std::string tenBit = dir / "ten.y4m", good = dir / "good.y4m";
    ASSERT_TRUE(Shell(Quote(kFfmpeg) + " -v error -f lavfi -i testsrc=size=35x19:rate=5 " +
                      "-frames:v 2 -pix_fmt yuv420p10le -strict -1 -f yuv4mpegpipe " +
                      Quote(tenBit)));
    ASSERT_TRUE(Shell(Quote(kFfmpeg) + " -v error -f lavfi -i testsrc=size=35x19:rate=5 " +
                      "-frames:v 2 -pix_fmt yuv420p -f yuv4mpegpipe " + Quote(good)));
    const std::string tenBitMessage =
        "y4m chroma layout C420p10 is not supported (8-bit 420, 422, 444 and mono only)";

    ToolRun run = RunTool(dir, {"gtm", "--adaptive", tenBit, dir / "out.y4m"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "vornswproc: " + tenBit + ": " + tenBitMessage + "\n");
    EXPECT_FALSE(Exists(dir / "out.y4m"));
    // From a pipe into standard output: not a byte on stdout.
    const std::string piped = "cat " + Quote(tenBit) + " | " + ToolCommand() +
                              " gtm --adaptive - - > " + Quote(dir / "stdout") + " 2> " +
                              Quote(dir / "stderr");
    EXPECT_NE(std::system(piped.c_str()), 0);
    EXPECT_EQ(ReadText(dir / "stderr"), "vornswproc: standard input: " + tenBitMessage + "\n");
    EXPECT_TRUE(ReadBytes(dir / "stdout").empty());

    // The second frame cut short, through a pipe: the first is not kept either.
    const size_t size = ReadBytes(good).size();
    const std::string cut = "head -c " + std::to_string(size - 100) + " " + Quote(good) + " | " +
                            ToolCommand() + " gtm --adaptive - " + Quote(dir / "cut.y4m") + " 2> " +
                            Quote(dir / "stderr");
    EXPECT_NE(std::system(cut.c_str()), 0);
    EXPECT_EQ(ReadText(dir / "stderr"),
              "vornswproc: standard input: y4m stream ended inside frame 1 (925 of 1025 bytes)\n");
    EXPECT_FALSE(Exists(dir / "cut.y4m"));
}

}  // namespace
}  // namespace VornToolTest
