// The format and size names users bring from GStreamer and ffmpeg, beside
// the tool's own: what each means, that a dump named either way maps alike,
// and the answer to a name that is none of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/frame_names.h"
#include "formats/raw_layout.h"
#include "tool_test_util.h"

namespace VornToolTest {
namespace {

using VornTool::RawFormat;

struct FormatCase {
    const char* name;
    bool known;
    RawFormat format;
};

class FormatName : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatName, MeansItsLayout) {
    const FormatCase& c = GetParam();
    RawFormat format = RawFormat::Nv21;
    EXPECT_EQ(VornTool::ParseFormatName(c.name, &format), c.known) << c.name;
    if (c.known) {
        EXPECT_EQ(format, c.format) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FormatName,
    ::testing::Values(
        // The tool's and GStreamer's.
        FormatCase{"y8", true, RawFormat::Y8}, FormatCase{"GRAY8", true, RawFormat::Y8},
        FormatCase{"I420", true, RawFormat::I420}, FormatCase{"Y42B", true, RawFormat::I422},
        FormatCase{"yv12", true, RawFormat::Yv12}, FormatCase{"NV61", true, RawFormat::Nv61},
        // ffmpeg's, full range (yuvj) included, in any case.
        FormatCase{"gray", true, RawFormat::Y8}, FormatCase{"yuv420p", true, RawFormat::I420},
        FormatCase{"YUVJ420P", true, RawFormat::I420}, FormatCase{"yuv422p", true, RawFormat::I422},
        FormatCase{"yuvj422p", true, RawFormat::I422}, FormatCase{"yuv444p", true, RawFormat::I444},
        FormatCase{"yuvj444p", true, RawFormat::I444}, FormatCase{"nv12", true, RawFormat::Nv12},
        FormatCase{"nv16", true, RawFormat::Nv16},
        // Layouts the tool does not read, and near misses.
        FormatCase{"yuv420p10le", false, RawFormat::Y8}, FormatCase{"nv24", false, RawFormat::Y8},
        FormatCase{"bgra", false, RawFormat::Y8}, FormatCase{"yuv420", false, RawFormat::Y8},
        FormatCase{"", false, RawFormat::Y8}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
        std::string name = info.param.name[0] != '\0' ? info.param.name : "empty";
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(SizeName, FfmpegsNamesInAnyCase) {
    const struct {
        const char* name;
        int32_t width, height;  // 0: not a name
    } cases[] = {{"hd720", 1280, 720},    {"HD1080", 1920, 1080},
                 {"vga", 640, 480},       {"qcif", 176, 144},
                 {"4k", 4096, 2160},      {"uhd2160", 3840, 2160},
                 {"ntsc-film", 352, 240}, {"hd72", 0, 0},
                 {"1280x720", 0, 0},      {"", 0, 0}};
    for (const auto& c : cases) {
        int32_t width = -1, height = -1;
        EXPECT_EQ(VornTool::ParseSizeName(c.name, &width, &height), c.width != 0) << c.name;
        if (c.width != 0) {
            EXPECT_EQ(width, c.width) << c.name;
            EXPECT_EQ(height, c.height) << c.name;
        }
    }
}

// One qcif I420 dump, named as ffmpeg, GStreamer and the tool name it: the
// same output, byte for byte.
TEST(FrameNames, AnyNameMapsTheSameBytes) {
    ScratchDir dir;
    std::vector<uint8_t> frames(176 * 144 * 3 / 2 * 2);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = uint8_t(i * 13 % 97);
    WriteBytes(dir / "in.yuv", frames);
    const std::vector<std::vector<std::string>> namings = {
        {"i420", "176x144"}, {"yuv420p", "qcif"}, {"I420", "QCIF"}};
    std::vector<uint8_t> first;
    for (const auto& naming : namings) {
        const ToolRun run = RunTool(dir, {"gtm", "--adaptive", "--quiet", "--format", naming[0],
                                          "--size", naming[1], dir / "in.yuv", dir / "out.yuv"});
        ASSERT_EQ(run.exitCode, 0) << naming[0] << " " << naming[1] << ": " << run.err;
        const std::vector<uint8_t> out = ReadBytes(dir / "out.yuv");
        ASSERT_EQ(out.size(), frames.size());
        if (first.empty()) first = out;
        EXPECT_EQ(out, first) << naming[0] << " " << naming[1];
    }
}

// A name that is no format is answered with the closest one there is.
TEST(FrameNames, UnknownFormatGetsTheClosestName) {
    const std::string formats =
        "; formats: y8, nv12, nv21, i420, yv12, nv16, nv61, i422, i444, or GStreamer's or "
        "ffmpeg's names for them (see --help)\n";
    const struct {
        const char* format;
        std::string message;
    } cases[] = {
        {"yuv420q",
         "vornswproc: --format: 'yuv420q' is not a format; did you mean yuv420p?" + formats},
        {"GREY8", "vornswproc: --format: 'GREY8' is not a format; did you mean gray8?" + formats},
        {"bgra", "vornswproc: --format: 'bgra' is not a format" + formats},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        for (const char* command : {"gtm", "stats"}) {
            std::vector<std::string> args = {command,  "--format", c.format,
                                             "--size", "4x4",      dir / "in.raw"};
            if (std::string(command) == "gtm") args.insert(args.begin() + 1, "--adaptive");
            if (std::string(command) == "gtm") args.push_back(dir / "out.raw");
            const ToolRun run = RunTool(dir, args);
            EXPECT_EQ(run.exitCode, 2) << command << " " << c.format;
            EXPECT_EQ(run.err, c.message) << command;
        }
    }
}

}  // namespace
}  // namespace VornToolTest
