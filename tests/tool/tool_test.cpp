// vornswproc as its users run it: goldens on the sample frame, small
// fixtures of every format, sequences on several threads, curves (their
// pictures and the report's are in picture_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/image_io.h"
#include "tool_test_util.h"

namespace VornToolTest {
namespace {

using VornTool::Image;

// Comes from a macro that must expand to a string literal. The tests need a 600x400 PGM behind it,
// as the golden log lines and the expected file size show.
const char* const kSample = VORN_SAMPLE_PATH;

// The fixed GTM table for gamma 2.2, gain 1, at the levels the fixtures use.
const std::map<int, int> kGamma22 = {{0, 0},     {1, 20},    {2, 28},    {4, 38},
                                     {16, 72},   {32, 99},   {64, 136},  {100, 166},
                                     {128, 186}, {192, 224}, {254, 254}, {255, 255}};
// Holds the same values as the keys of kGamma22, in the same order. The tests look levels up with
// at(), which throws on a value the map lacks, so extend the two together.
const std::vector<uint8_t> kLevels = {0, 1, 2, 4, 16, 32, 64, 100, 128, 192, 254, 255};

// Builds both input files and expected outputs. Tests compare the tool's PGM with these bytes as a
// whole, so the header has to match as well as the pixels.
std::vector<uint8_t> Pgm(int32_t width, int32_t height, const std::vector<uint8_t>& pixels) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels = pixels;
    std::vector<uint8_t> out;
    std::string error;
    VornTool::EncodePgm(image, &out, &error);
    return out;
}

// Used for inputs only. PNG results are decoded before they are compared, so the tests don't
// depend on how the tool compresses them.
std::vector<uint8_t> Png(const Image& image) {
    std::vector<uint8_t> out;
    std::string error;
    VornTool::EncodePng(image, &out, &error);
    return out;
}

// Uses EXPECT_TRUE because the ASSERT_ macros return without a value and so can't be used in a
// function that returns an Image. When decoding fails, the caller still goes on with the image as
// it stands.
Image DecodePng(const std::vector<uint8_t>& data) {
    Image image;
    std::string error;
    EXPECT_TRUE(VornTool::ReadPng(data.data(), data.size(), &image, &error)) << error;
    return image;
}

// What --verbose must print on stderr for a uniform plane of 50. The mean is then exactly 50 and
// the gain 2. The match is on the full text, including the source line number and the six
// decimals.
const std::string kStats50 =
    "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:190 ComputeAdaptiveGTMparams() "
    "SWTonemap_stats mean luma: 50.000000, gain_factor: 2.000000, gamma_factor: 1.100000";
const std::string kApply50 =
    "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:259 SWProcessApplyAdaptiveGTM() "
    "Applying GTM adaptive=1 width: 16, height: 16, stride: 16, gamma: 1.100000, gain: 2.000000";

// Has no newline at its end, unlike GoldenCase::summary, so tests add "\n" before the result line.
const std::string kSummary50 = "library: mean luma 50.000000, gain 2.000000, gamma 1.100000";

// ---- The sample frame ------------------------------------------------------------

struct GoldenCase {
    // Becomes part of the gtest test name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    // The command and its own options only. The test adds the two paths, --in-place and --verbose.
    std::vector<std::string> args;
    // FNV-1a over the whole output file, header included, so a change in the PGM header alters it
    // as much as a changed pixel does.
    uint64_t checksum;
    // Ends with a newline, since the test puts the result line straight after it.
    std::string summary;                // the tool's line of what the library reported
    std::vector<std::string> logLines;  // the library's own, shown with --verbose
};

class SampleGolden : public ::testing::TestWithParam<GoldenCase> {};

// Runs each case twice, with and without --in-place, against one set of goldens: the flag may
// change neither the pixels nor a line of the output.
TEST_P(SampleGolden, OutputAndLogMatch) {
    const GoldenCase& c = GetParam();
    for (bool inPlace : {false, true}) {
        // A fresh directory for each pass, so the second can't pass on the out.pgm left by the
        // first.
        ScratchDir dir;
        std::vector<std::string> args = c.args;
        args.push_back(kSample);
        args.push_back(dir / "out.pgm");
        // Options are added after the two paths here, so this also needs the tool to accept them
        // in that position.
        if (inPlace) args.push_back("--in-place");
        args.push_back("--verbose");
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // stdout must hold just the summary and the result even with --verbose; the library's own
        // lines are expected on stderr.
        EXPECT_EQ(run.out, c.summary + "result: SWResultSuccess (0)\n");
        EXPECT_EQ(run.ErrLines(), c.logLines);
        const std::vector<uint8_t> out = ReadBytes(dir / "out.pgm");
        // 600 * 400 = 240000 pixels plus the 15 bytes of the header "P5\n600 400\n255\n".
        EXPECT_EQ(out.size(), 240015u);
        // The message shows the hash in hex, while the goldens are decimal literals. EXPECT_EQ
        // prints both values in decimal itself, which is the form to paste when a golden changes
        // on purpose.
        EXPECT_EQ(Fnv1a(out), c.checksum) << std::hex << Fnv1a(out) << " in place " << inPlace;
    }
}

// The goldens hang on the sample frame and on the library's exact log text. The adaptive numbers
// fit gain = 100 / mean: 100 / 48.898827 = 2.045039. The fixed mode reports no mean, and LTM is
// expected to log nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Modes, SampleGolden,
    ::testing::Values(
        GoldenCase{"Adaptive",
                   {"gtm", "--adaptive"},
                   5050928046753628675ull,
                   "library: mean luma 48.898827, gain 2.045039, gamma 1.200000\n",
                   {"E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:190 "
                    "ComputeAdaptiveGTMparams() SWTonemap_stats mean luma: 48.898827, "
                    "gain_factor: 2.045039, gamma_factor: 1.200000",
                    "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:259 "
                    "SWProcessApplyAdaptiveGTM() Applying GTM adaptive=1 width: 600, height: 400, "
                    "stride: 600, gamma: 1.200000, gain: 2.045039"}},
        GoldenCase{"Gamma22",
                   {"gtm", "--gamma", "2.2", "--gain", "1"},
                   10300983433799699772ull,
                   "library: gain 1.000000, gamma 2.200000\n",
                   {"E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:305 "
                    "SWProcessApplyFixedGTM() Applying Fixed GTM, width: 600, height: 400, "
                    "stride: 600, gamma: 2.200000, gain: 1.000000"}},
        // LTM passes the plane through: the output is the sample itself.
        GoldenCase{
            "Ltm",
            {"ltm", "--contrast", "1", "--gray-point", "0.5", "--clip-limit", "2", "--grid", "8x8"},
            6856225220617508082ull,
            "library: the plane is unchanged\n",
            {}}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

// Runs ltm with its default options, where the golden case passes each one. Comparing with ==
// inside EXPECT_TRUE keeps a failure from dumping two files of 240015 bytes.
TEST(Sample, LtmOutputIsTheInput) {
    ScratchDir dir;
    const ToolRun run = RunTool(dir, {"ltm", kSample, dir / "out.pgm"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(ReadBytes(dir / "out.pgm") == ReadBytes(kSample));
}

// ---- Small fixtures of every format ------------------------------------------------

TEST(Formats, PgmUniformFiftyBecomes108UnderAdaptiveGtm) {
    // The expected 108 fits 255 * (gain * v / 255)^(1 / gamma), rounded down: 2 * 50 / 255 =
    // 0.392, to the power 1 / 1.1 is 0.427, times 255 is 108.9. The kGamma22 entries fit the same
    // formula, for example 1 becomes 20.5 and then 20.
    ScratchDir dir;
    WriteBytes(dir / "in.pgm", Pgm(16, 16, std::vector<uint8_t>(256, 50)));
    // By default one line of what the library reported, none of its own.
    ToolRun run = RunTool(dir, {"gtm", "--adaptive", dir / "in.pgm", dir / "out.pgm"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kSummary50 + "\nresult: SWResultSuccess (0)\n");
    EXPECT_EQ(ReadBytes(dir / "out.pgm"), Pgm(16, 16, std::vector<uint8_t>(256, 108)));
    // The second and third runs write over the same out.pgm; its pixels were checked after the
    // first run, so these look only at what is printed.
    run = RunTool(dir, {"gtm", "--adaptive", "--verbose", dir / "in.pgm", dir / "out.pgm"});
    EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{kStats50, kApply50}));
    run = RunTool(dir, {"gtm", "--adaptive", "--quiet", dir / "in.pgm", dir / "out.pgm"});
    EXPECT_EQ(run.exitCode, 0);
    // Joining the two streams makes text on either one fail the check.
    EXPECT_EQ(run.out + run.err, "");
}

TEST(Formats, PngGrayIsTheLumaPlane) {
    ScratchDir dir;
    // Channels are left at the default, and the output must come back with one channel. The plane
    // is the one from the PGM test, so the same summary and the same 108 are expected.
    Image in;
    in.width = 16;
    in.height = 16;
    in.pixels.assign(256, 50);
    WriteBytes(dir / "in.png", Png(in));
    const ToolRun run = RunTool(dir, {"gtm", "--adaptive", dir / "in.png", dir / "out.png"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, kSummary50 + "\nresult: SWResultSuccess (0)\n");
    const Image out = DecodePng(ReadBytes(dir / "out.png"));
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.pixels, std::vector<uint8_t>(256, 108));
}

// Makes two runs on one input. The first, with gamma 2.2, checks the gray pixels and their alpha;
// the second, with gain 2, checks only the colour pixel at the end.
TEST(Formats, PngColourMapsLumaAndKeepsAlpha) {
    // Gray pixels at known table levels, and one colour pixel whose shift is
    // worked out by hand: Y(200,100,50) = 124.2, table 2x gives 248, so each
    // channel moves by 123.8 and red clamps.
    for (int channels : {3, 4}) {
        ScratchDir dir;
        Image in;
        // One pixel for each level and one more for the colour pixel.
        in.width = int32_t(kLevels.size()) + 1;
        in.height = 1;
        in.channels = channels;
        for (uint8_t v : kLevels) {
            for (int c = 0; c < 3; ++c) in.pixels.push_back(v);
            // The XOR gives each pixel an alpha that differs from its gray value, such as 90 for
            // level 0 and 165 for level 255. Alpha that was mapped, or overwritten with luma,
            // would show.
            if (channels == 4) in.pixels.push_back(uint8_t(v ^ 0x5a));
        }
        for (uint8_t v : {200, 100, 50}) in.pixels.push_back(v);
        if (channels == 4) in.pixels.push_back(77);
        WriteBytes(dir / "in.png", Png(in));

        ToolRun run =
            RunTool(dir, {"gtm", "--quiet", "--gamma", "2.2", dir / "in.png", dir / "a.png"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Image out = DecodePng(ReadBytes(dir / "a.png"));
        ASSERT_EQ(out.channels, channels);
        for (size_t i = 0; i < kLevels.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                // For a gray pixel luma equals the channel value, so the shift lands all three
                // channels on the table entry: 16 moves by 56 to 72.
                EXPECT_EQ(out.pixels[i * size_t(channels) + size_t(c)], kGamma22.at(kLevels[i]))
                    << "level " << int(kLevels[i]);
            }
            if (channels == 4) {
                EXPECT_EQ(out.pixels[i * 4 + 3], kLevels[i] ^ 0x5a);
            }
        }

        run = RunTool(
            dir, {"gtm", "--quiet", "--gamma", "1", "--gain", "2", dir / "in.png", dir / "b.png"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        out = DecodePng(ReadBytes(dir / "b.png"));
        // Points at the colour pixel, which was pushed after all the levels.
        const uint8_t* last = out.pixels.data() + kLevels.size() * size_t(channels);
        // 200 + 123.8 clamps to 255, 100 + 123.8 = 223.8 rounds to 224, and 50 + 123.8 = 173.8
        // rounds to 174. The fourth value is the alpha, unchanged.
        EXPECT_EQ(std::vector<uint8_t>(last, last + channels),
                  channels == 3 ? (std::vector<uint8_t>{255, 224, 174})
                                : (std::vector<uint8_t>{255, 224, 174, 77}));
    }
}

// Covers conversion both ways, an output name without an extension, and one with an extension the
// tool doesn't write. The capitals in out.PGM also check that case in the extension doesn't
// matter.
TEST(Formats, OutputNamedPgmOrPngTakesThatFormat) {
    ScratchDir dir;
    Image colour;
    colour.width = 2;
    colour.height = 1;
    colour.channels = 3;
    colour.pixels = {50, 50, 50, 200, 100, 50};  // luma 50 and 124
    WriteBytes(dir / "in.png", Png(colour));
    WriteBytes(dir / "in.pgm", Pgm(2, 1, {16, 128}));

    // Colour to PGM: the mapped luma plane (gamma 1, gain 2 doubles it).
    ToolRun run = RunTool(
        dir, {"gtm", "--quiet", "--gamma", "1", "--gain", "2", dir / "in.png", dir / "out.PGM"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Luma 50 becomes 100 and 124 becomes 248; the colour itself is dropped.
    EXPECT_EQ(ReadBytes(dir / "out.PGM"), Pgm(2, 1, {100, 248}));
    // PGM to PNG: a gray PNG of the same pixels.
    run = RunTool(dir, {"gtm", "--quiet", "--gamma", "2.2", dir / "in.pgm", dir / "out.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Image gray = DecodePng(ReadBytes(dir / "out.png"));
    EXPECT_EQ(gray.channels, 1);
    EXPECT_EQ(gray.pixels, (std::vector<uint8_t>{72, 186}));
    // A name without an extension keeps the input's format; one with another
    // extension is refused rather than holding a PGM under a JPEG's name.
    run = RunTool(dir, {"gtm", "--quiet", "--gamma", "2.2", dir / "in.pgm", dir / "out"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "out"), Pgm(2, 1, {72, 186}));
    run = RunTool(dir, {"gtm", "--quiet", "--gamma", "2.2", dir / "in.pgm", dir / "out.jpg"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(
        run.err,
        "vornswproc: the output " + (dir / "out.jpg") +
            " names no format the tool writes: name it .pgm, .png or .y4m (raw frames are written "
            "with --format)\n");
    // The refusal must come before the output is created, so no empty or partial file may be left.
    EXPECT_FALSE(Exists(dir / "out.jpg"));
}

struct RawCase {
    const char* name;
    const char* format;
    // A stride of 0 means that the test passes no --stride and expects rows packed at the width.
    int32_t width, height, stride;
    // Written out by hand, not computed, so a wrong idea of the layout can't cancel itself out.
    // For 6x4, NV12 has 2 chroma rows of 6 bytes, 12 in all, or 16 with stride 8. I420 with stride
    // 10 has two planes of 2 rows of 5 bytes, 20 in all.
    size_t chromaBytes;  // per frame
};

class RawFormats : public ::testing::TestWithParam<RawCase> {};

// Builds three frames in which each byte is known to be luma, chroma or row padding, runs them
// through on two jobs, and then sorts the output bytes by the same rule.
TEST_P(RawFormats, LumaMappedChromaAndPaddingUntouched) {
    const RawCase& c = GetParam();
    const int32_t stride = c.stride == 0 ? c.width : c.stride;
    const size_t lumaBytes = size_t(stride) * size_t(c.height);
    const size_t frameBytes = lumaBytes + c.chromaBytes;
    const size_t frames = 3;
    std::vector<uint8_t> in(frameBytes * frames);
    for (size_t i = 0; i < in.size(); ++i) {
        const size_t inFrame = i % frameBytes;
        // A byte is luma when it lies in the luma plane and its column is below the width. With
        // width 6 and stride 9, columns 6 to 8 of each row are padding.
        const bool luma = inFrame < lumaBytes && int32_t(inFrame % size_t(stride)) < c.width;
        // Luma at table levels; chroma and padding a recognisable pattern.
        in[i] = luma ? kLevels[(i * 5 + i / frameBytes) % kLevels.size()] : uint8_t(0xA0 + i % 13);
    }
    ScratchDir dir;
    WriteBytes(dir / "in.yuv", in);
    std::vector<std::string> args = {"gtm",
                                     "--gamma",
                                     "2.2",
                                     "--format",
                                     c.format,
                                     "--size",
                                     std::to_string(c.width) + "x" + std::to_string(c.height),
                                     dir / "in.yuv",
                                     dir / "out.yuv",
                                     "--jobs",
                                     "2"};
    if (c.stride != 0) {
        args.push_back("--stride");
        args.push_back(std::to_string(c.stride));
    }
    const ToolRun run = RunTool(dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "library, first frame: gain 1.000000, gamma 2.200000\nframes: 3\nresult: "
              "SWResultSuccess (0)\n");
    const std::vector<uint8_t> out = ReadBytes(dir / "out.yuv");
    // Must stop the test on a mismatch, because the loop below indexes both buffers by the input's
    // size.
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const size_t inFrame = i % frameBytes;
        const bool luma = inFrame < lumaBytes && int32_t(inFrame % size_t(stride)) < c.width;
        // Asserts rather than expects, so a shifted layout reports its first wrong byte and not
        // hundreds.
        ASSERT_EQ(out[i], luma ? kGamma22.at(in[i]) : in[i]) << "byte " << i;
    }
}

// The case in capitals checks that the format name is matched without regard to case.
INSTANTIATE_TEST_SUITE_P(Layouts, RawFormats,
                         ::testing::Values(RawCase{"Y8", "y8", 6, 4, 0, 0},
                                           RawCase{"Y8Stride", "y8", 6, 4, 9, 0},
                                           RawCase{"Nv12", "nv12", 6, 4, 0, 12},
                                           RawCase{"Nv12Stride", "nv12", 6, 4, 8, 16},
                                           RawCase{"Nv21", "nv21", 6, 4, 0, 12},
                                           RawCase{"Nv12InCapitals", "NV12", 6, 4, 0, 12},
                                           RawCase{"I420", "i420", 6, 4, 0, 12},
                                           RawCase{"I420Stride", "i420", 6, 4, 10, 20}),
                         [](const ::testing::TestParamInfo<RawCase>& info) {
                             return info.param.name;
                         });

// ---- Sequences ---------------------------------------------------------------------

std::vector<uint8_t> Sequence(size_t frames, size_t frameBytes) {
    std::vector<uint8_t> data(frames * frameBytes);
    // The fixed seed makes the data the same on each run; the unsigned multiplication below wraps
    // by definition.
    uint32_t seed = 99;
    for (size_t i = 0; i < data.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The range grows with the frame number and starts again after 20 frames: frame 0 stays
        // below 16, frame 19 below 244. Neighbouring frames so get different means, and with them
        // different adaptive curves, and the largest value still fits a byte.
        data[i] = uint8_t((seed >> 20) % (16 + 12 * ((i / frameBytes) % 20)));
    }
    return data;
}

TEST(Sequences, ParallelRunEqualsSerialRunAndEachFrameAlone) {
    const int32_t width = 40, height = 20;
    // 40 * 20 luma bytes plus half as many for chroma, 1200 in a frame.
    const size_t frameBytes = size_t(width) * height * 3 / 2;
    const size_t frames = 41;
    ScratchDir dir;
    const std::vector<uint8_t> in = Sequence(frames, frameBytes);
    WriteBytes(dir / "in.nv12", in);
    const std::vector<std::string> common = {"gtm",    "--adaptive", "--format",     "nv12",
                                             "--size", "40x20",      dir / "in.nv12"};
    // The jobs text is split at spaces, so "8 --verbose" passes a job count and a further option
    // in one argument.
    auto run = [&](const std::string& out, const std::string& jobs) {
        std::vector<std::string> args = common;
        args.push_back(out);
        args.push_back("--jobs");
        std::istringstream words(jobs);
        for (std::string word; words >> word;) args.push_back(word);
        return RunTool(dir, args);
    };
    const ToolRun serial = run(dir / "serial.nv12", "1");
    const ToolRun parallel = run(dir / "parallel.nv12", "8");
    ASSERT_EQ(serial.exitCode, 0) << serial.err;
    ASSERT_EQ(parallel.exitCode, 0) << parallel.err;
    // Read before the verbose runs write serial.nv12 again; the checks of single frames below use
    // this copy.
    const std::vector<uint8_t> serialOut = ReadBytes(dir / "serial.nv12");
    EXPECT_TRUE(serialOut == ReadBytes(dir / "parallel.nv12"));
    // One summary of the first frame; none of the library's lines.
    EXPECT_EQ(parallel.out.rfind("library, first frame: mean luma ", 0), 0u) << parallel.out;
    EXPECT_NE(parallel.out.find("\nframes: 41\nresult: SWResultSuccess (0)\n"), std::string::npos);
    EXPECT_EQ(parallel.err, "");
    // With --verbose every frame's two lines, in frame order whatever the threads.
    const ToolRun serialVerbose = run(dir / "serial.nv12", "1 --verbose");
    const ToolRun parallelVerbose = run(dir / "parallel.nv12", "8 --verbose");
    const std::vector<std::string> lines = parallelVerbose.ErrLines();
    // 41 frames with two lines each. It has to be an ASSERT, since the loop below reads lines[i +
    // 1] and would run past the end of an odd count.
    ASSERT_EQ(lines.size(), 82u) << parallelVerbose.err;
    EXPECT_EQ(lines, serialVerbose.ErrLines());
    for (size_t i = 0; i < lines.size(); i += 2) {
        // rfind with position 0 can only match at the start, so this is a test for a prefix.
        // Statistics and apply lines must alternate, which fails if two threads' lines are mixed.
        EXPECT_EQ(lines[i].rfind("E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:190 ", 0), 0u);
        EXPECT_EQ(lines[i + 1].rfind("E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:259 ", 0),
                  0u);
    }

    // Frames stay in input order: frame k of the sequence equals frame k
    // processed on its own.
    for (size_t k : {size_t(0), size_t(17), frames - 1}) {
        // Cuts frame k out of the input; frame 17 starts at byte 20400. The result can match only
        // if its curve comes from its own mean, with nothing carried over from the frames before
        // it.
        WriteBytes(dir / "one.nv12", std::vector<uint8_t>(in.begin() + long(k * frameBytes),
                                                          in.begin() + long((k + 1) * frameBytes)));
        std::vector<std::string> args = {"gtm",      "--adaptive",     "--quiet",
                                         "--format", "nv12",           "--size",
                                         "40x20",    dir / "one.nv12", dir / "one.out"};
        ASSERT_EQ(RunTool(dir, args).exitCode, 0);
        EXPECT_TRUE(ReadBytes(dir / "one.out") ==
                    std::vector<uint8_t>(serialOut.begin() + long(k * frameBytes),
                                         serialOut.begin() + long((k + 1) * frameBytes)))
            << "frame " << k;
    }
}

TEST(Sequences, QuietPrintsNothingAndNoBarWithoutATerminal) {
    ScratchDir dir;
    // Five frames of 8x8 bytes.
    WriteBytes(dir / "in.y8", Sequence(5, 64));
    const ToolRun run = RunTool(dir, {"gtm", "--adaptive", "--quiet", "--format", "y8", "--size",
                                      "8x8", dir / "in.y8", dir / "out.y8"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    // Being quiet must not stop the work: all five frames still have to be written.
    EXPECT_EQ(ReadBytes(dir / "out.y8").size(), 5u * 64u);
}

TEST(Sequences, ProgressBarOnATerminalBetweenTheLogLines) {
    // util-linux `script` gives the tool a terminal as stdout and stderr.
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    ScratchDir dir;
    WriteBytes(dir / "in.y8", Sequence(30, 64));
    // Quotes twice: the paths inside the tool's command line, then that whole line as the single
    // argument of -c. The -e option makes script return the tool's exit code, so the check for 0
    // covers the tool too. The typescript goes to /dev/null, and tty.txt gets what script prints.
    auto onTerminal = [&](const std::string& options) {
        const std::string tool = ToolCommand() + " gtm --adaptive --format y8 --size 8x8 " +
                                 Quote(dir / "in.y8") + " " + Quote(dir / "out.y8") + " --jobs 3 " +
                                 options;
        const std::string cmd =
            "script -qec " + Quote(tool) + " /dev/null >" + Quote(dir / "tty.txt");
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return ReadText(dir / "tty.txt");
    };
    std::string tty = onTerminal("");
    // Looks for the finished bar; the searches for the rate and the time left begin there, so text
    // printed earlier can't satisfy them.
    const size_t bar = tty.find("] 30/30 frames");
    EXPECT_NE(bar, std::string::npos) << tty;
    EXPECT_NE(tty.find(" fps ", bar), std::string::npos);
    EXPECT_NE(tty.find("s left", bar), std::string::npos);
    EXPECT_EQ(tty.find("E/Vorn"), std::string::npos) << tty;
    // With --verbose each library line starts a line of its own: the bar is
    // erased before it and drawn again after.
    tty = onTerminal("--verbose");
    size_t count = 0;
    // Checks what stands just before each library line: the start of the text, a newline, or the
    // sequence that returns to column 0 and erases to the end of the line. The test for position 0
    // comes first so that tty[at - 1] stays in range.
    for (size_t at = tty.find("E/Vorn"); at != std::string::npos; at = tty.find("E/Vorn", at + 1)) {
        ++count;
        const bool ownLine =
            at == 0 || tty[at - 1] == '\n' || tty.compare(at - 4, 4, "\r\033[K") == 0;
        EXPECT_TRUE(ownLine) << tty.substr(at < 40 ? 0 : at - 40, 80);
    }
    // 30 frames with two library lines each.
    EXPECT_EQ(count, 60u) << tty;
    EXPECT_NE(tty.find("] 30/30 frames"), std::string::npos);
}

TEST(Sequences, FailedFramesAreCountedAndStillWritten) {
    ScratchDir dir;
    // Four frames of 4x4, all of value 100.
    WriteBytes(dir / "in.y8", std::vector<uint8_t>(4 * 16, 100));
    const ToolRun run = RunTool(dir, {"gtm", "--gamma", "0", "--gain", "2", "--format", "y8",
                                      "--size", "4x4", dir / "in.y8", dir / "out.y8"});
    // With gamma 0 the library reports SWResultFailed for each frame, and that result becomes the
    // exit code. The run still goes through all four frames and does not stop at the first.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out,
              "library, first frame: gain 2.000000, gamma 0.000000\nframes: 4\nframes with "
              "SWResultFailed: 4\nresult: SWResultFailed (1)\n");
    // The failed frames still carry the gain: 100 * 2 = 200.
    EXPECT_EQ(ReadBytes(dir / "out.y8"), std::vector<uint8_t>(4 * 16, 200));
}

// ---- Curves and pictures -------------------------------------------------------------

TEST(Curve, PrintsTheLibrarysTableAsTextOrCsv) {
    ScratchDir dir;
    ToolRun run = RunTool(dir, {"curve", "--gamma", "2.2", "--verbose"});
    ASSERT_EQ(run.exitCode, 0);
    std::istringstream text(run.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // One line for each input from 0 to 255 and no heading, so the index into lines is the input
    // level.
    ASSERT_EQ(lines.size(), 256u);
    // Both columns are padded to three characters; the values are those of kGamma22.
    EXPECT_EQ(lines[1], "  1  20");
    EXPECT_EQ(lines[128], "128 186");
    // The logged size of 256x1 shows that the table comes from running the library over a plane of
    // 256 pixels. The tool's summary goes to stderr here, after the library's line, to leave the
    // table alone on stdout.
    EXPECT_EQ(run.ErrLines(),
              (std::vector<std::string>{
                  "E/Vorn: [ERROR][SW_PROC] vornswprocess_tonemap.cpp:305 SWProcessApplyFixedGTM() "
                  "Applying Fixed GTM, width: 256, height: 1, stride: 256, gamma: 2.200000, gain: "
                  "1.000000",
                  "library: gain 1.000000, gamma 2.200000"}));
    // The table alone on stdout; without --verbose only the summary on stderr.
    run = RunTool(dir, {"curve", "--gamma", "1"});
    // Gamma 1 with the default gain of 1 maps each level to itself, which the summary points out.
    EXPECT_EQ(run.err, "library: gain 1.000000, gamma 1.000000, the plane is unchanged\n");

    run = RunTool(dir, {"curve", "--adaptive", "--mean", "10", "--csv", "--quiet"});
    ASSERT_EQ(run.exitCode, 0);
    // CSV, unlike the text form, starts with a heading. Only the first six rows are compared.
    EXPECT_EQ(run.out.rfind("input,output\n0,0\n1,25\n2,41\n3,55\n4,67\n5,79\n", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
}

// 254.501953 is the mean of 256 rows of 256 pixels when one row is a ramp from 0 to 255 and the
// others are all 255: (127.5 + 255 * 255) / 256. The remark must appear despite --quiet, and the
// exit code stays 0.
TEST(Curve, UnreachableMeanIsSaid) {
    ScratchDir dir;
    ToolRun run = RunTool(dir, {"curve", "--adaptive", "--mean", "255", "--quiet"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err,
              "vornswproc: mean 255 cannot be reached by the ramp plane; used 254.501953\n");
    // A mean within reach is met to 1/65536 without a remark.
    run = RunTool(dir, {"curve", "--adaptive", "--mean", "48.898827", "--quiet"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
}

// ---- Help ----------------------------------------------------------------------------

class Help : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Help, EveryCommandHasHelpWithExitCodes) {
    ScratchDir dir;
    const ToolRun run = RunTool(dir, GetParam());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Exit codes:"), std::string::npos) << run.out;
    // The texts are matched exactly, down to the two spaces after the number, so rewording the
    // help means changing them here.
    EXPECT_NE(run.out.find("5  the library rejected the request (SWResultInvalidArg)"),
              std::string::npos);
    EXPECT_NE(run.out.find("6  the output was written, but the report could not be"),
              std::string::npos);
    // Users read the library's ERROR lines as failures: the help says why they are not.
    EXPECT_NE(run.out.find("at ERROR level by\ndesign"), std::string::npos) << run.out;
}

// Without a name generator gtest numbers these 0 to 3 in the order given. A new command needs its
// own entry here to have its help checked.
INSTANTIATE_TEST_SUITE_P(Commands, Help,
                         ::testing::Values(std::vector<std::string>{"--help"},
                                           std::vector<std::string>{"gtm", "--help"},
                                           std::vector<std::string>{"ltm", "--help"},
                                           std::vector<std::string>{"curve", "--help"}));

}  // namespace
}  // namespace VornToolTest
