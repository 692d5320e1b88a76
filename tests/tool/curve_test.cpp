// vornswproc curve IN: the adaptive curve of an image's or a sequence's
// first frame is the mapping gtm --adaptive applies to that frame, read
// with the same readers (PGM, PNG, y4m, raw with its layout options).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "formats/image_io.h"
#include "tool_test_util.h"

namespace VornToolTest {
namespace {

// The 256 outputs of `curve ... --csv`.
std::vector<int> CurveTable(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "curve");
    args.insert(args.end(), {"--csv", "--quiet"});
    const ToolRun run = RunTool(dir, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::istringstream in(run.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "input,output");
    std::vector<int> table;
    for (int x = 0; std::getline(in, line); ++x) {
        EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(x));
        table.push_back(std::stoi(line.substr(line.find(',') + 1)));
    }
    EXPECT_EQ(table.size(), 256u);
    return table;
}

// A frame of uneven levels whose mean is none of the ramp plane's exactly.
std::vector<uint8_t> Levels(size_t count, unsigned seed) {
    std::vector<uint8_t> luma(count);
    for (size_t i = 0; i < count; ++i) luma[i] = uint8_t((i * 37 + seed) % 71 + (i % 3) * 20);
    return luma;
}

std::vector<uint8_t> Encoded(const VornTool::Image& image, bool png) {
    std::vector<uint8_t> out;
    std::string error;
    if (png) {
        const VornTool::ByteSink sink = [&](const uint8_t* data, size_t size) {
            out.insert(out.end(), data, data + size);
            return true;
        };
        EXPECT_TRUE(VornTool::EncodePng(image, sink, &error)) << error;
    } else {
        EXPECT_TRUE(VornTool::EncodePgm(image, &out, &error)) << error;
    }
    return out;
}

struct FrameCase {
    const char* name;                  // IN's name in the scratch folder
    const char* outName;               // gtm's output
    std::vector<std::string> options;  // raw layout options, for both commands
};

// For every pixel of the first frame, curve[in] is what gtm wrote for it.
TEST(CurveOfInput, IsTheMappingGtmAppliesToTheFirstFrame) {
    ScratchDir dir;
    const int32_t w = 7, h = 5;
    const std::vector<uint8_t> first = Levels(size_t(w * h), 3);
    const std::vector<uint8_t> second(size_t(w * h), 200);  // another mean: never its curve
    VornTool::Image gray;
    gray.width = w;
    gray.height = h;
    gray.pixels = first;
    WriteBytes(dir / "f.pgm", Encoded(gray, false));
    WriteBytes(dir / "f.png", Encoded(gray, true));
    std::vector<uint8_t> y8 = first;
    y8.insert(y8.end(), second.begin(), second.end());
    WriteBytes(dir / "f.y8", y8);
    // NV12 at 8x6 with a padded luma stride of 10: the layout options matter.
    std::vector<uint8_t> nv12;
    const std::vector<uint8_t> luma = Levels(48, 11);
    for (int y = 0; y < 6; ++y) {
        nv12.insert(nv12.end(), luma.begin() + y * 8, luma.begin() + y * 8 + 8);
        nv12.insert(nv12.end(), {0, 0});
    }
    nv12.insert(nv12.end(), 10 * 3, 128);
    WriteBytes(dir / "f.nv12", nv12);
    std::string y4m = "YUV4MPEG2 W7 H5 F25:1 Ip A1:1 Cmono\n";
    for (const auto* frame : {&first, &second})
        y4m += "FRAME\n" + std::string(frame->begin(), frame->end());
    WriteBytes(dir / "f.y4m", std::vector<uint8_t>(y4m.begin(), y4m.end()));

    const FrameCase cases[] = {
        {"f.pgm", "o.pgm", {}},
        {"f.png", "o.pgm", {}},
        {"f.y4m", "o.y4m", {}},
        {"f.y8", "o.y8", {"--format", "y8", "--size", "7x5"}},
        {"f.nv12", "o.nv12", {"--format", "nv12", "--size", "8x6", "--plane-strides", "10,10"}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {dir / c.name};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::vector<int> table = CurveTable(dir, args);
        ASSERT_EQ(table.size(), 256u);
        std::vector<std::string> gtm = {"gtm", "--adaptive", "--quiet", dir / c.name,
                                        dir / c.outName};
        gtm.insert(gtm.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(RunTool(dir, gtm).exitCode, 0);
        const std::vector<uint8_t> in = ReadBytes(dir / c.name);
        const std::vector<uint8_t> out = ReadBytes(dir / c.outName);
        // The first frame's luma, in and out, where each format keeps it.
        std::vector<std::pair<int, int>> pixels;
        const std::string name = c.name;
        if (name == "f.nv12") {
            for (size_t y = 0; y < 6; ++y)
                for (size_t x = 0; x < 8; ++x) pixels.push_back({in[y * 10 + x], out[y * 10 + x]});
        } else {
            size_t at = 0;
            if (name == "f.pgm") at = in.size() - first.size();
            if (name == "f.y4m") at = y4m.find("FRAME\n") + 6;
            if (name == "f.png") {
                VornTool::Image read;
                std::string error;
                ASSERT_TRUE(VornTool::ReadPgm(out.data(), out.size(), &read, &error)) << error;
                for (size_t i = 0; i < first.size(); ++i)
                    pixels.push_back({first[i], read.pixels[i]});
            } else {
                const size_t outAt = name == "f.pgm" ? out.size() - first.size() : at;
                for (size_t i = 0; i < first.size(); ++i)
                    pixels.push_back({in[at + i], out[outAt + i]});
            }
        }
        for (const auto& p : pixels) EXPECT_EQ(table[size_t(p.first)], p.second) << p.first;
    }
}

// Levels absent from the frame come from the library's curve for the
// frame's mean: a 16x16 frame's mean is exact, so its table is the one
// `curve --adaptive --mean M` prints.
TEST(CurveOfInput, LevelsNotInTheFrameAreThoseOfItsMean) {
    ScratchDir dir;
    std::vector<uint8_t> luma(256, 40);
    luma[0] = 0;
    luma[1] = 255;
    VornTool::Image gray;
    gray.width = gray.height = 16;
    gray.pixels = luma;
    WriteBytes(dir / "m.pgm", Encoded(gray, false));
    const double mean = (254.0 * 40 + 255) / 256;
    EXPECT_EQ(CurveTable(dir, {dir / "m.pgm"}),
              CurveTable(dir, {"--adaptive", "--mean", std::to_string(mean)}));
}

TEST(CurveOfInput, RefusalsAndInputErrors) {
    ScratchDir dir;
    WriteBytes(dir / "empty.pgm", {});
    WriteBytes(dir / "odd.y8", std::vector<uint8_t>(10, 50));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {{dir / "empty.pgm"}, 3, "vornswproc: " + dir / "empty.pgm" + ": input is empty\n"},
        {{dir / "missing.pgm"},
         3,
         "vornswproc: cannot open " + dir / "missing.pgm" + ": No such file or directory\n"},
        {{dir / "odd.y8", "--format", "y8", "--size", "4x4"},
         3,
         "vornswproc: " + dir / "odd.y8" +
             ": input size 10 is not a whole number of y8 frames of 16 bytes\n"},
        // IN gives its own curve: another is asked for in the tool's words.
        {{dir / "empty.pgm", "--gamma", "2"},
         2,
         "vornswproc: curve IN prints the adaptive curve of IN's frame, which takes no --gamma 2: "
         "drop --gamma for that curve, or IN for the fixed one (curve --gamma G [--gain K])\n"},
        {{dir / "empty.pgm", "--gain", "1.5"},
         2,
         "vornswproc: curve IN prints the adaptive curve of IN's frame, which takes no --gain "
         "1.5: drop --gain for that curve, or IN for the fixed one (curve --gamma G [--gain K])\n"},
        {{dir / "empty.pgm", "--mean", "20", "--adaptive"},
         2,
         "vornswproc: curve IN prints the adaptive curve at the mean of IN's frame, which takes "
         "no --mean 20: drop --mean for that curve, or IN for the one at that mean (curve "
         "--adaptive --mean 20)\n"},
        {{dir / "empty.pgm", "--mean", "20"},
         2,
         "vornswproc: curve IN prints the adaptive curve at the mean of IN's frame, which takes "
         "no --mean 20: drop --mean for that curve, or IN for the one at that mean (curve "
         "--adaptive --mean 20)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"curve"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace VornToolTest
