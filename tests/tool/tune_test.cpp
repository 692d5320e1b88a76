// vornswproc tune: the command's inputs and errors, and its page in
// headless Chromium, where the library built for WebAssembly must map every
// frame as `vornswproc gtm` does: the page's digest (CRC-32 of the mapped
// luma plane) against zlib's CRC-32 of the tool's output, for a table of
// settings given in the page's address, and the colour of a still against
// the tool's PNG.
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/color.h"
#include "formats/image_io.h"
#include "tool_test_util.h"
#include "tune/luma_shift.h"

namespace VornToolTest {
namespace {

const char* const kNoModule = "built without its WebAssembly module";

std::string Crc(const uint8_t* data, size_t size) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", unsigned(crc32(0L, data, uInt(size))));
    return text;
}

// Levels over the whole range, mostly dark as frames that want tuning are,
// different for each seed.
std::vector<uint8_t> Pattern(size_t count, int seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = 2463534242u + uint32_t(seed) * 7919u;
    for (size_t i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = uint8_t(i % 5 == 0 ? state & 0xFF : (state & 0x3F) + (i / 7) % 32);
    }
    return bytes;
}

void WritePng(const std::string& path, int32_t width, int32_t height, int channels, int seed) {
    VornTool::Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels = Pattern(size_t(width) * size_t(height) * size_t(channels), seed);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(VornTool::EncodePng(image, &png, &error)) << error;
    WriteBytes(path, png);
}

VornTool::Image ReadImage(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    VornTool::Image image;
    std::string error;
    const bool read =
        VornTool::DetectFileKind(bytes.data(), bytes.size()) == VornTool::FileKind::Pgm
            ? VornTool::ReadPgm(bytes.data(), bytes.size(), &image, &error)
            : VornTool::ReadPng(bytes.data(), bytes.size(), &image, &error);
    EXPECT_TRUE(read) << path << ": " << error;
    return image;
}

size_t Entries(const std::string& folder) {
    size_t count = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
        ::closedir(dir);
    }
    return count;
}

bool NoModule(const ToolRun& run) {
    return run.exitCode == 4 && run.err.find(kNoModule) != std::string::npos;
}

#define SKIP_WITHOUT_MODULE(run)                                                             \
    do {                                                                                     \
        if (NoModule(run))                                                                   \
            GTEST_SKIP() << "this build has no WebAssembly module (emscripten not found at " \
                            "configure time)";                                               \
    } while (0)

// ---- The command --------------------------------------------------------------

// One file, which names nothing outside itself: no address, no src or href,
// and a content policy that lets the page reach nothing.
TEST(Tune, WritesOneSelfContainedPage) {
    ScratchDir dir;
    WritePng(dir / "c.png", 37, 23, 3, 1);
    const ToolRun run = RunTool(dir, {"tune", dir / "c.png", dir / "page"});
    SKIP_WITHOUT_MODULE(run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("page: " + (dir / "page/index.html")), std::string::npos) << run.out;
    EXPECT_EQ(Entries(dir / "page"), 1u);
    const std::string page = ReadText(dir / "page/index.html");
    for (const char* outside : {"http://", "https://", " src=", " href=", "@import", "url("})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page.find("PNG 37x23, RGB"), std::string::npos);
    // Written again over itself: the folder exists, the page is replaced.
    EXPECT_EQ(RunTool(dir, {"tune", dir / "c.png", dir / "page", "--quiet"}).exitCode, 0);
    EXPECT_EQ(Entries(dir / "page"), 1u);
}

// A name that could close the page's script element or break its data
// travels as data.
TEST(Tune, AnInputNameIsDataInThePage) {
    ScratchDir dir;
    const std::string name = "a<b>\"'&@VORN_TUNE_JS@<!--.png";
    WritePng(dir / name, 4, 4, 1, 2);
    const ToolRun run = RunTool(dir, {"tune", dir / name, dir / "p"});
    SKIP_WITHOUT_MODULE(run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string page = ReadText(dir / "p/index.html");
    EXPECT_EQ(page.find("a<b>"), std::string::npos);
    EXPECT_NE(page.find("a\\u003cb\\u003e\\\"'\\u0026@VORN_TUNE_JS@\\u003c!--.png"),
              std::string::npos);
}

struct TuneErrorCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the scratch folder
    int exitCode;
    const char* message;
};

class TuneErrorTest : public ::testing::TestWithParam<TuneErrorCase> {};

TEST_P(TuneErrorTest, WritesNothing) {
    const TuneErrorCase& c = GetParam();
    ScratchDir dir;
    WritePng(dir / "g.png", 4, 4, 1, 3);
    WriteBytes(dir / "file", {1});
    WriteBytes(dir / "long.y8", std::vector<uint8_t>(121 * 4, 9));
    WriteBytes(dir / "odd.y8", std::vector<uint8_t>(4 * 4 + 1, 9));
    WriteBytes(dir / "bad.pgm", {'P', '5', ' ', '9'});
    std::vector<std::string> args = {"tune"};
    for (const std::string& arg : c.args) args.push_back(arg[0] == '@' ? dir / arg.substr(1) : arg);
    const ToolRun run = RunTool(dir, args);
    SKIP_WITHOUT_MODULE(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(dir / "out/index.html"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TuneErrorTest,
    ::testing::Values(
        TuneErrorCase{"Missing", {"@none.png", "@out"}, 3, "none.png"},
        TuneErrorCase{"Malformed", {"@bad.pgm", "@out"}, 3, "bad.pgm"},
        TuneErrorCase{"RawWithoutSize", {"@odd.y8", "@out", "--format", "y8"}, 2, "--size"},
        TuneErrorCase{"RawNotWholeFrames",
                      {"@odd.y8", "@out", "--format", "y8", "--size", "2x2"},
                      3,
                      "odd.y8"},
        TuneErrorCase{"TooManyFrames",
                      {"@long.y8", "@out", "--format", "y8", "--size", "2x2"},
                      2,
                      "more than 120 frames"},
        TuneErrorCase{"FolderIsAFile", {"@g.png", "@file"}, 4, "file"},
        TuneErrorCase{
            "AdaptiveAndGamma", {"@g.png", "@out", "--adaptive", "--gamma", "2"}, 2, "excludes"},
        TuneErrorCase{"GammaNoNumber", {"@g.png", "@out", "--gamma", "two"}, 2, "two"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The page in Chromium -------------------------------------------------------

struct PageView {
    std::string url;
    std::string shot, shotAfter;
    std::string changeId, changeValue, changeEvent;
};

struct PageResult {
    std::string digest, settings, digestAfter, afterRgbaCrc, hashAfter;
};

// A browser the page is checked in, and the node script that drives it.
struct Browser {
    const char* name;
    const char* program;  // found at configure time
    const char* driver;
    const char* package;  // Debian's
};
const Browser kChromium = {"chromium", VORN_CHROMIUM, VORN_TUNE_DRIVER, "chromium"};
const Browser kFirefox = {"firefox", VORN_FIREFOX, VORN_TUNE_FIREFOX_DRIVER, "firefox-esr"};

// Runs the browser's driver on the views; empty with *skip set when the
// browser cannot start here.
std::vector<PageResult> OpenInBrowser(const Browser& browser, const ScratchDir& dir,
                                      const std::vector<PageView>& views, std::string* skip) {
    const std::string program = browser.program, node = VORN_NODE;
    if (program.empty() || program.find("NOTFOUND") != std::string::npos) {
        *skip = std::string(browser.name) + " not found at configure time (Debian package " +
                browser.package + ")";
        return {};
    }
    if (node.empty() || node.find("NOTFOUND") != std::string::npos) {
        *skip = "node not found at configure time (Debian package nodejs)";
        return {};
    }
    auto json = [](const std::string& s) {
        std::string out = "\"";
        for (const char c : s)
            out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        return out + "\"";
    };
    std::string job = "{\"views\":[";
    for (size_t i = 0; i < views.size(); ++i) {
        const PageView& v = views[i];
        job += std::string(i > 0 ? "," : "") + "{\"url\":" + json(v.url) + ",\"afterRgba\":true";
        if (!v.shot.empty()) job += ",\"shot\":" + json(v.shot);
        if (!v.shotAfter.empty()) job += ",\"shotAfter\":" + json(v.shotAfter);
        if (!v.changeId.empty())
            job += ",\"change\":{\"id\":" + json(v.changeId) + ",\"value\":" + json(v.changeValue) +
                   ",\"event\":" + json(v.changeEvent) + "}";
        job += "}";
    }
    job += "]}";
    WriteBytes(dir / "job.json", std::vector<uint8_t>(job.begin(), job.end()));
    ::mkdir((dir / "profile").c_str(), 0700);
    const std::string cmd = Quote(node) + " " + Quote(browser.driver) + " " + Quote(program) + " " +
                            Quote(dir / "profile") + " " + Quote(dir / "job.json") + " >" +
                            Quote(dir / "driver.out") + " 2>" + Quote(dir / "driver.err");
    const int status = std::system(cmd.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 3) {
        *skip = std::string(browser.name) +
                " cannot start here: " + ReadText(dir / "driver.err").substr(0, 400);
        return {};
    }
    EXPECT_EQ(code, 0) << ReadText(dir / "driver.err");
    // The driver prints one JSON line; the few fields wanted are plain strings.
    const std::string out = ReadText(dir / "driver.out");
    std::vector<PageResult> results;
    size_t at = 0;
    auto field = [&](const std::string& view, const char* name) {
        const std::string key = std::string("\"") + name + "\":\"";
        const size_t from = view.find(key);
        if (from == std::string::npos) return std::string();
        const size_t start = from + key.size();
        return view.substr(start, view.find('"', start) - start);
    };
    while ((at = out.find("{\"digest\"", at)) != std::string::npos) {
        const size_t end = out.find('}', at);
        const std::string view = out.substr(at, end - at);
        results.push_back({field(view, "digest"), field(view, "settings"),
                           field(view, "digestAfter"), field(view, "afterRgbaCrc"),
                           field(view, "hashAfter")});
        at = end;
    }
    EXPECT_EQ(results.size(), views.size()) << out;
    return results;
}

struct SettingsCase {
    const char* name;
    const char* hash;              // the page's address after '#'
    std::vector<std::string> gtm;  // the same settings as gtm options
};

// The settings a person tries: both flavours, the gamma the library refuses
// (mapped with exponent 1, SWResultFailed), gains that clip or blacken, in
// place, a gamma that is not a short decimal, and numbers written as the
// command line also takes them (hexadecimal, infinity).
const SettingsCase kSettings[] = {
    {"Adaptive", "mode=adaptive", {"--adaptive"}},
    {"AdaptiveInPlace", "mode=adaptive&inplace=1", {"--adaptive", "--in-place"}},
    {"Fixed22", "mode=fixed&gamma=2.2&gain=1", {"--gamma", "2.2", "--gain", "1"}},
    {"FixedBright", "mode=fixed&gamma=0.45&gain=3.5", {"--gamma", "0.45", "--gain", "3.5"}},
    {"FixedGammaZero", "mode=fixed&gamma=0&gain=1.5", {"--gamma", "0", "--gain", "1.5"}},
    {"FixedGainZero", "mode=fixed&gamma=1.8&gain=0", {"--gamma", "1.8", "--gain", "0"}},
    {"FixedLongGamma",
     "mode=fixed&gamma=1.0000001&gain=1",
     {"--gamma", "1.0000001", "--gain", "1"}},
};

// The digest of the page for every row, against the tool's own output, for
// a gray still, a colour still (whose after-images must also be the tool's
// output, colour and all) and a raw sequence's second frame.
void CheckEverySetting(const Browser& browser) {
    ScratchDir dir;
    WritePng(dir / "gray.png", 61, 17, 1, 4);
    WritePng(dir / "rgb.png", 29, 13, 3, 5);
    std::vector<uint8_t> sequence = Pattern(3 * 12 * 10, 6);
    WriteBytes(dir / "seq.y8", sequence);
    const std::vector<std::string> raw = {"--format", "y8", "--size", "12x10"};
    for (const char* input : {"gray.png", "rgb.png"}) {
        const ToolRun run = RunTool(dir, {"tune", dir / input, dir / (std::string(input) + ".d")});
        SKIP_WITHOUT_MODULE(run);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    std::vector<std::string> tuneRaw = {"tune", dir / "seq.y8", dir / "seq.y8.d"};
    tuneRaw.insert(tuneRaw.end(), raw.begin(), raw.end());
    ASSERT_EQ(RunTool(dir, tuneRaw).exitCode, 0);

    std::vector<PageView> views;
    std::vector<std::string> expected, expectedRgba;
    for (const SettingsCase& c : kSettings) {
        for (const char* input : {"gray.png", "rgb.png", "seq.y8"}) {
            const std::string in = input;
            const bool seq = in == "seq.y8";
            const std::string out = dir / (in + "." + c.name + (seq ? ".y8" : ".pgm"));
            std::vector<std::string> args = {"gtm"};
            args.insert(args.end(), c.gtm.begin(), c.gtm.end());
            if (seq) args.insert(args.end(), raw.begin(), raw.end());
            args.push_back(dir / in);
            args.push_back(out);
            const ToolRun run = RunTool(dir, args);
            ASSERT_LE(run.exitCode, 1) << c.name << " " << in << ": " << run.err;
            std::vector<uint8_t> luma;
            if (seq) {
                const std::vector<uint8_t> all = ReadBytes(out);
                ASSERT_EQ(all.size(), sequence.size());
                luma.assign(all.begin() + 120, all.begin() + 240);  // frame 1
            } else {
                luma = ReadImage(out).pixels;
            }
            expected.push_back(Crc(luma.data(), luma.size()));
            std::string rgba;
            if (in == "gray.png") {
                std::vector<uint8_t> bytes;
                for (const uint8_t v : luma) bytes.insert(bytes.end(), {v, v, v, 255});
                rgba = Crc(bytes.data(), bytes.size());
            } else if (in == "rgb.png") {
                args.back() = dir / (in + "." + c.name + ".png");
                ASSERT_LE(RunTool(dir, args).exitCode, 1);
                const VornTool::Image colour = ReadImage(args.back());
                std::vector<uint8_t> bytes;
                for (size_t i = 0; i < colour.pixels.size(); i += 3)
                    bytes.insert(bytes.end(), {colour.pixels[i], colour.pixels[i + 1],
                                               colour.pixels[i + 2], 255});
                rgba = Crc(bytes.data(), bytes.size());
            }
            expectedRgba.push_back(rgba);
            views.push_back({"file://" + (dir / (in + ".d/index.html")) + "#" + c.hash +
                                 (seq ? "&frame=1" : ""),
                             "", "", "", "", ""});
        }
    }
    std::string skip;
    const std::vector<PageResult> results = OpenInBrowser(browser, dir, views, &skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_EQ(results.size(), views.size());
    for (size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(results[i].digest, expected[i]) << views[i].url;
        EXPECT_EQ(results[i].digest.size(), 8u) << views[i].url;
        if (!expectedRgba[i].empty()) {
            EXPECT_EQ(results[i].afterRgbaCrc, expectedRgba[i]) << "colour of " << views[i].url;
        }
    }
}

TEST(TunePage, DigestIsTheToolsOutputForEverySetting) {
    CheckEverySetting(kChromium);
}

// The same table in Firefox, the other browser a camera team opens it in.
TEST(TunePage, FirefoxGivesTheToolsOutputForEverySetting) {
    CheckEverySetting(kFirefox);
}

// A control moved as a person moves it changes the settings in the
// address, the digest, and the picture where the frame is.
TEST(TunePage, AControlChangesTheAddressDigestAndPicture) {
    ScratchDir dir;
    WritePng(dir / "g.png", 300, 200, 1, 7);
    const ToolRun run = RunTool(dir, {"tune", dir / "g.png", dir / "d"});
    SKIP_WITHOUT_MODULE(run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string page = "file://" + (dir / "d/index.html");
    const std::vector<PageView> views = {
        {page + "#mode=fixed&gamma=2.2&gain=1", dir / "a.png", dir / "b.png", "gamma-slider", "1.5",
         "input"},
        {page + "#mode=fixed&gamma=2.2&gain=1", "", "", "gain-number", "2.5", "change"},
        {page + "#mode=fixed&gamma=2.2&gain=1", "", "", "mode-adaptive", "true", "change"},
    };
    std::string skip;
    const std::vector<PageResult> results = OpenInBrowser(kChromium, dir, views, &skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].settings, "mode=fixed&gamma=2.2&gain=1");
    const char* const hashes[] = {"mode=fixed&gamma=1.5&gain=1", "mode=fixed&gamma=2.2&gain=2.5",
                                  "mode=adaptive&gamma=2.2&gain=1"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(results[i].digestAfter, results[i].digest) << hashes[i];
        EXPECT_EQ(results[i].hashAfter, hashes[i]);
    }

    const VornTool::Image a = ReadImage(dir / "a.png"), b = ReadImage(dir / "b.png");
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // The pixels that changed lie in the after-frame, a 300x200 block.
    size_t changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) changed += a.pixels[i] != b.pixels[i];
    EXPECT_GT(changed, size_t(300 * 200 / 4));
}

// The page's recompute moves each pixel by the change of its luma
// (ShiftRgbaByLuma) where the tool applies its colour rule (ApplyLuma): the
// same bytes for every RGB colour, against a plane of every kind of change
// (clamping at both ends included) and against the unchanged plane, with
// alpha kept; gray and gray+alpha frames take the plane as it is.
TEST(TuneColour, ShiftByLumaIsTheToolsColourRule) {
    const size_t chunk = size_t(1) << 20;
    for (const bool unchanged : {false, true}) {
        for (uint32_t first = 0; first < (1u << 24); first += uint32_t(chunk)) {
            VornTool::Image image;
            image.width = int32_t(chunk);
            image.height = 1;
            image.channels = 4;
            image.pixels.resize(4 * chunk);
            for (size_t i = 0; i < chunk; ++i) {
                const uint32_t rgb = first + uint32_t(i);
                image.pixels[4 * i] = uint8_t(rgb >> 16);
                image.pixels[4 * i + 1] = uint8_t(rgb >> 8);
                image.pixels[4 * i + 2] = uint8_t(rgb);
                image.pixels[4 * i + 3] = uint8_t(rgb * 7u);
            }
            std::vector<uint8_t> luma;
            VornTool::ExtractLuma(image, &luma);
            const std::vector<uint8_t> mapped = unchanged ? luma : Pattern(chunk, int(first >> 20));
            std::vector<uint8_t> shifted(4 * chunk);
            VornTool::ShiftRgbaByLuma(image.pixels.data(), luma.data(), mapped.data(), chunk, false,
                                      shifted.data());
            VornTool::ApplyLuma(mapped, &image);
            ASSERT_EQ(shifted, image.pixels)
                << "colours from " << first << (unchanged ? ", plane unchanged" : "");
        }
    }
    for (const int channels : {1, 2}) {
        VornTool::Image image;
        image.width = 256;
        image.height = 1;
        image.channels = channels;
        image.pixels = Pattern(256 * size_t(channels), channels);
        std::vector<uint8_t> luma, before(4 * 256);
        VornTool::ExtractLuma(image, &luma);
        for (size_t i = 0; i < 256; ++i) {
            before[4 * i] = before[4 * i + 1] = before[4 * i + 2] = luma[i];
            before[4 * i + 3] = channels == 2 ? image.pixels[2 * i + 1] : 255;
        }
        const std::vector<uint8_t> mapped = Pattern(256, 9);
        std::vector<uint8_t> shifted(4 * 256);
        VornTool::ShiftRgbaByLuma(before.data(), luma.data(), mapped.data(), 256, true,
                                  shifted.data());
        VornTool::ApplyLuma(mapped, &image);
        for (size_t i = 0; i < 256; ++i) {
            const std::vector<uint8_t> want = {
                image.pixels[i * size_t(channels)], image.pixels[i * size_t(channels)],
                image.pixels[i * size_t(channels)], before[4 * i + 3]};
            ASSERT_EQ(std::vector<uint8_t>(shifted.begin() + 4 * i, shifted.begin() + 4 * i + 4),
                      want)
                << channels << " channels, pixel " << i;
        }
    }
}

}  // namespace
}  // namespace VornToolTest
