// The tool's pictures as users see them: each drawn once and written in
// several formats that agree, and the report's page as a browser shows it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "picture_compare.h"
#include "pictures/report.h"
#include "tonemap/library_report.h"
#include "tool_test_util.h"

namespace VornToolTest {
namespace {

using VornTool::Image;

const char* const kSample = VORN_SAMPLE_PATH;

Image Decode(const std::string& path) {
    Image image;
    DecodePngFile(path, &image);
    return image;
}

// ---- One drawing, several formats ----------------------------------------------------

class ReportPicture : public ::testing::TestWithParam<const char*> {};

// The PNG and the SVG agree, labels and all: without its top 24 rows (the
// title or the before/after labels) the PNG no longer does.
TEST_P(ReportPicture, PngAndSvgAreOneDrawing) {
    ScratchDir dir;
    const ToolRun run =
        RunTool(dir, {"gtm", "--adaptive", kSample, dir / "out.pgm", "--report", dir / "r"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string name = dir / "r/" + GetParam();
    Image png, svg;
    ASSERT_TRUE(PngAndRenderedSvg(VORN_RSVG_CONVERT, name + ".png", name + ".svg", &png, &svg));
    EXPECT_LE(DifferingPixels(png, svg), kPictureTolerance);
    EXPECT_GT(DifferingPixels(WithoutRows(png, 0, 24), svg), 4 * kPictureTolerance);
}

INSTANTIATE_TEST_SUITE_P(Report, ReportPicture,
                         ::testing::Values("curve", "histogram", "before_after"));

TEST(Report, BeforeAndAfterKeepTheirPixelsUnderTheirLabels) {
    ScratchDir dir;
    const ToolRun run =
        RunTool(dir, {"gtm", "--adaptive", kSample, dir / "out.pgm", "--report", dir / "report"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "library: mean luma 48.898827, gain 2.045039, gamma 1.200000\nresult: "
              "SWResultSuccess (0)\nreport: " +
                  (dir / "report") + "\n");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"out.pgm", "report"}));
    // Before and after side by side, 8 pixels apart, under a row of labels,
    // each pixel as it is in the input and the output.
    const Image pair = Decode(dir / "report/before_after.png");
    ASSERT_EQ(pair.width, 2 * 600 + 8);
    const int32_t top = pair.height - 400;
    ASSERT_GT(top, 12);
    const std::vector<uint8_t> input = ReadBytes(kSample), mapped = ReadBytes(dir / "out.pgm");
    ASSERT_GE(input.size(), 240000u);
    ASSERT_GE(mapped.size(), 240000u);
    for (int32_t y : {0, 199, 399})
        for (int32_t x : {0, 300, 599}) {
            const size_t left =
                (size_t(y + top) * size_t(pair.width) + size_t(x)) * size_t(pair.channels);
            const size_t right = left + size_t(608 * pair.channels);
            const size_t at = 240000 - size_t(y) * 600 - size_t(x);  // from the end of the raster
            EXPECT_EQ(pair.pixels[left], input[input.size() - at]);
            EXPECT_EQ(pair.pixels[right], mapped[mapped.size() - at]);
        }
}

// Frames too small for their labels get room; colour and alpha are drawn
// over the white page, in both formats alike.
TEST(Report, SmallColourFrameWithAlpha) {
    ScratchDir dir;
    Image in;
    in.width = 6;
    in.height = 4;
    in.channels = 4;
    for (int i = 0; i < 24; ++i) in.pixels.insert(in.pixels.end(), {200, 40, 40, uint8_t(i * 10)});
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(VornTool::EncodePng(in, &png, &error)) << error;
    WriteBytes(dir / "in.png", png);
    const ToolRun run = RunTool(
        dir, {"gtm", "--gamma", "1", dir / "in.png", dir / "out.png", "--report", dir / "r"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Image drawn, rendered;
    ASSERT_TRUE(PngAndRenderedSvg(VORN_RSVG_CONVERT, dir / "r/before_after.png",
                                  dir / "r/before_after.svg", &drawn, &rendered));
    EXPECT_GE(drawn.width, 2 * 6 + 8);
    EXPECT_LE(DifferingPixels(drawn, rendered), kPictureTolerance);
    // Opaque red at the end of the frame: the last pixel has alpha 230.
    EXPECT_GT(CountNear(drawn, 200, 40, 40, 30), 0u);
}

// A pair wider than a picture can be (32767 pixels) is shown smaller, not
// refused: the report of two frames 20000 pixels wide is written.
TEST(Report, PairTooWideForOnePictureIsShownSmaller) {
    ScratchDir dir;
    std::vector<uint8_t> frame(20000 * 2);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7);
    WriteBytes(dir / "wide.y8", frame);
    const ToolRun run = RunTool(dir, {"gtm", "--adaptive", "--format", "y8", "--size", "20000x2",
                                      dir / "wide.y8", dir / "out.y8", "--report", dir / "r"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Image pair = Decode(dir / "r/before_after.png");
    EXPECT_LE(pair.width, 32767);
    EXPECT_GT(pair.width, 32000);
    EXPECT_TRUE(Exists(dir / "r/index.html"));
}

// A frame drawn smaller is reduced before it is drawn, so that a report of a
// large frame holds no full-size copy of it: each pixel is the rounded
// average of those it covers, and an alpha channel opaque throughout goes.
TEST(Report, FramesShownSmallerAreAveragedFirst) {
    struct Case {
        const char* name;
        Image image;
        double scale;
        Image expected;
    };
    const Case cases[] = {
        {"at its size, unchanged",
         {2, 1, 2, {10, 20, 30, 40}, {}},
         1.0,
         {2, 1, 2, {10, 20, 30, 40}, {}}},
        {"gray, halved", {4, 2, 1, {0, 2, 10, 20, 1, 3, 30, 41}, {}}, 0.5, {2, 1, 1, {2, 25}, {}}},
        {"opaque RGBA becomes RGB",
         {2, 1, 4, {10, 20, 30, 255, 20, 40, 61, 255}, {}},
         0.5,
         {1, 1, 3, {15, 30, 46}, {}}},
        {"alpha kept when not opaque",
         {2, 1, 4, {10, 20, 30, 255, 20, 40, 60, 0}, {}},
         0.5,
         {1, 1, 4, {15, 30, 45, 128}, {}}},
        {"never below one pixel", {3, 1, 1, {3, 6, 9}, {}}, 0.1, {1, 1, 1, {6}, {}}},
    };
    for (const Case& c : cases) {
        const Image got = VornTool::PairPreview(c.image, c.scale);
        EXPECT_EQ(got.width, c.expected.width) << c.name;
        EXPECT_EQ(got.height, c.expected.height) << c.name;
        EXPECT_EQ(got.channels, c.expected.channels) << c.name;
        EXPECT_EQ(got.pixels, c.expected.pixels) << c.name;
    }
}

// ---- The page ------------------------------------------------------------------------

std::vector<std::string> Sources(const std::string& html) {
    std::vector<std::string> names;
    for (size_t at = html.find("src=\""); at != std::string::npos;
         at = html.find("src=\"", at + 1)) {
        const size_t end = html.find('"', at + 5);
        names.push_back(html.substr(at + 5, end - at - 5));
    }
    return names;
}

// The page states what was run and what the library reported, names its
// pictures as files of its folder, and needs no network or script.
TEST(ReportPage, StatesTheRunAndShowsThePicturesBeside) {
    ScratchDir dir;
    // A name with markup in it stays text.
    const std::string hostile = dir / "a<b>&\"c\".pgm";
    WriteBytes(hostile, ReadBytes(kSample));
    ToolRun run =
        RunTool(dir, {"gtm", "--adaptive", hostile, dir / "out.pgm", "--report", dir / "r"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string html = ReadText(dir / "r/index.html");
    for (const char* fact : {"48.898827", "2.045039", "1.200000", "SWResultSuccess (0)",
                             "adaptive GTM", "a&lt;b&gt;&amp;&quot;c&quot;.pgm"})
        EXPECT_NE(html.find(fact), std::string::npos) << fact;
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("://"), std::string::npos);
    const std::vector<std::string> sources = Sources(html);
    EXPECT_EQ(sources.size(), 3u);
    for (const std::string& name : sources) {
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        EXPECT_TRUE(Exists(dir / "r/" + name)) << name;
    }

    // A fixed GTM of a raw sequence: its request, layout and frame count.
    WriteBytes(dir / "f.y8", std::vector<uint8_t>(3 * 64, 50));
    run = RunTool(dir, {"gtm", "--gamma", "2.2", "--gain", "1.5", "--format", "y8", "--size", "8x8",
                        dir / "f.y8", dir / "o.y8", "--report", dir / "raw"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string raw = ReadText(dir / "raw/index.html");
    for (const char* fact : {"fixed GTM, gamma 2.2, gain 1.5", "y8 8x8", ">3 (the pictures show",
                             "2.200000", "1.500000", "mean luma</th><td>not reported"})
        EXPECT_NE(raw.find(fact), std::string::npos) << fact;
}

// The layout row states every plane's stride and offset and the frame size,
// as the options that describe the layout take them; the curve's title the
// gamma and gain the library reported.
TEST(ReportPage, LayoutRowAndCurveTitle) {
    VornTool::RawLayout layout;
    std::string error;
    VornTool::RawLayoutRequest request;
    request.strides = {1284, 644, 644};
    request.offsets = {0, 924480, 1156320};
    request.frameSize = 1388160;
    ASSERT_TRUE(
        VornTool::MakeRawLayout(VornTool::RawFormat::I420, 1282, 720, request, &layout, &error))
        << error;
    EXPECT_EQ(VornTool::DescribeLayout(layout, false),
              "i420 1282x720; plane strides 1284,644,644; plane offsets 0,924480,1156320; "
              "frame size 1388160 bytes");
    ASSERT_TRUE(VornTool::MakeRawLayout(VornTool::RawFormat::Nv12, 5, 3, 0, &layout, &error));
    EXPECT_EQ(VornTool::DescribeLayout(layout, true),
              "y4m, nv12 5x3; plane strides 5,6; plane offsets 0,15; frame size 27 bytes");

    VornTool::LibraryReport library;
    EXPECT_EQ(VornTool::CurveTitle(library), "tone curve applied");
    library.hasApplied = true;
    library.gamma = 2.2f;
    library.gain = 1.5f;
    EXPECT_EQ(VornTool::CurveTitle(library), "tone curve applied: gamma 2.200000, gain 1.500000");
}

// Headless Chromium on `page` at a window of `width` x `height` pixels:
// a screenshot (`shot` not empty) or the page's DOM once loaded into `dom`.
// False, with the reason in `why`, where Chromium cannot start here.
bool RunChromium(const ScratchDir& dir, const std::string& page, int width, int height,
                 const std::string& shot, std::string* dom, std::string* why) {
    const std::string chromium = VORN_CHROMIUM;
    if (chromium.find("NOTFOUND") != std::string::npos || chromium.empty()) {
        *why = "chromium not found at configure time (Debian package chromium)";
        return false;
    }
    const std::string profile = dir / "profile";
    ::mkdir(profile.c_str(), 0700);
    std::string cmd = "timeout 120 " + Quote(chromium) +
                      " --headless --disable-gpu --disable-quic --no-first-run"
                      " --disable-background-networking --disable-component-update --disable-sync"
                      " --hide-scrollbars --virtual-time-budget=10000 --window-size=" +
                      std::to_string(width) + "," + std::to_string(height) +
                      " --user-data-dir=" + Quote(profile) +
                      (shot.empty() ? " --dump-dom" : " --screenshot=" + Quote(shot));
    // Chromium's sandbox refuses to run as root; any other user keeps it.
    if (::geteuid() == 0) cmd += " --no-sandbox";
    const std::string out = dir / "chromium.out", log = dir / "chromium.log";
    cmd += " " + Quote("file://" + page) + " >" + Quote(out) + " 2>" + Quote(log);
    const int status = std::system(cmd.c_str());
    const bool ran =
        shot.empty() ? ReadText(out).find("</html>") != std::string::npos : Exists(shot);
    if (!ran)
        *why = "chromium cannot start here (exit status " + std::to_string(status) +
               "): " + ReadText(log).substr(0, 400);
    if (dom != nullptr) *dom = ReadText(out);
    return ran;
}

// The page of a 6-megapixel frame at 1280 pixels wide, as measured in the
// page itself: the facts and the curve side by side, no text smaller than
// 12 pixels (page text, and the charts' labels at the size they are shown),
// and a preview of at most 2 megapixels in place of the full-size pictures,
// which the page links.
TEST(ReportPage, TwoColumnsAndReadableLabelsAt1280) {
    ScratchDir dir;
    std::vector<uint8_t> frame(3000 * 2000);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i % 3000 / 12 + i / 3000 / 20);
    WriteBytes(dir / "still.y8", frame);
    const ToolRun run =
        RunTool(dir, {"gtm", "--adaptive", "--quiet", "--format", "y8", "--size", "3000x2000",
                      dir / "still.y8", dir / "out.y8", "--report", dir / "r"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Image preview = Decode(dir / "r/preview.png");
    EXPECT_LE(uint64_t(preview.width) * uint64_t(preview.height), 2000000u);
    EXPECT_GT(uint64_t(preview.width) * uint64_t(preview.height), 1900000u);
    const std::string html = ReadText(dir / "r/index.html");
    EXPECT_EQ(Sources(html),
              (std::vector<std::string>{"curve.svg", "preview.png", "histogram.svg"}));
    for (const char* link : {"href=\"before_after.png\"", "href=\"before_after.svg\""})
        EXPECT_NE(html.find(link), std::string::npos) << link;

    // The page measures itself once loaded: a copy of it with a script.
    const std::string script = R"(<script>
window.addEventListener('load', () => {
  const box = s => document.querySelector(s).getBoundingClientRect();
  const facts = box('.facts'), curve = box('.curve img');
  let text = 1e9, charts = 1e9;
  for (const e of document.querySelectorAll('body *'))
    if ([...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim()))
      text = Math.min(text, parseFloat(getComputedStyle(e).fontSize));
  for (const img of document.querySelectorAll('img[data-text-px]'))
    charts = Math.min(charts, img.dataset.textPx * img.clientWidth / img.getAttribute('width'));
  const out = document.createElement('pre');
  out.textContent = 'measured: ' + (curve.left >= facts.right && curve.top < facts.bottom ? 2 : 1) +
    ' ' + text + ' ' + charts + ' ' + Math.round(curve.bottom) + ' ;';
  document.body.appendChild(out);
});
</script>)";
    std::string measuring = html;
    measuring.insert(measuring.rfind("</body>"), script);
    const std::string page = dir / "r/measure.html";
    WriteBytes(page, std::vector<uint8_t>(measuring.begin(), measuring.end()));
    std::string dom, why;
    if (!RunChromium(dir, page, 1280, 900, "", &dom, &why)) GTEST_SKIP() << why;
    const size_t at = dom.rfind("measured: ");
    ASSERT_NE(at, std::string::npos) << dom.substr(0, 400);
    std::istringstream measured(dom.substr(at + 10));
    int columns = 0;
    double text = 0, charts = 0, curveBottom = 0;
    ASSERT_TRUE(measured >> columns >> text >> charts >> curveBottom) << dom.substr(at, 80);
    EXPECT_EQ(columns, 2) << "the facts and the curve are not side by side";
    EXPECT_GE(text, 12.0) << "page text";
    EXPECT_GE(charts, 12.0) << "the charts' labels as shown";
    EXPECT_LE(curveBottom, 900.0) << "the curve is below the fold";
}

// Headless Chromium opens the page from its folder and shows the three
// pictures. Skipped where Chromium cannot start (no browser, no namespaces).
TEST(ReportPage, OpensInChromiumWithItsPictures) {
    const std::string chromium = VORN_CHROMIUM;
    if (chromium.find("NOTFOUND") != std::string::npos || chromium.empty())
        GTEST_SKIP() << "chromium not found at configure time (Debian package chromium)";
    ScratchDir dir;
    const ToolRun run =
        RunTool(dir, {"gtm", "--adaptive", kSample, dir / "out.pgm", "--report", dir / "r"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(::mkdir((dir / "profile").c_str(), 0700), 0);
    std::string cmd =
        "timeout 120 " + Quote(chromium) +
        " --headless --disable-gpu --disable-quic --no-first-run"
        " --disable-background-networking --disable-component-update --disable-sync"
        " --hide-scrollbars --virtual-time-budget=10000 --window-size=1400,1800 --user-data-dir=" +
        Quote(dir / "profile") + " --screenshot=" + Quote(dir / "shot.png");
    // Chromium's sandbox refuses to run as root; any other user keeps it.
    if (::geteuid() == 0) cmd += " --no-sandbox";
    cmd += " " + Quote("file://" + (dir / "r/index.html")) + " >" + Quote(dir / "chromium.log") +
           " 2>&1";
    const int status = std::system(cmd.c_str());
    if (!Exists(dir / "shot.png"))
        GTEST_SKIP() << "chromium cannot start here (exit status " << status
                     << "): " << ReadText(dir / "chromium.log").substr(0, 400);
    const Image shot = Decode(dir / "shot.png");
    ASSERT_GT(shot.width, 1208);

    // The before/after picture at its own size: a row of it is in the shot.
    const Image pair = Decode(dir / "r/before_after.png");
    const int32_t py = pair.height - 200, px = 608 + 250;
    auto matchesAt = [&](int32_t sx, int32_t sy) {
        for (int32_t i = 0; i < 48; ++i) {
            const uint8_t* a =
                shot.pixels.data() +
                (size_t(sy) * size_t(shot.width) + size_t(sx + i)) * size_t(shot.channels);
            const uint8_t* b =
                pair.pixels.data() +
                (size_t(py) * size_t(pair.width) + size_t(px + i)) * size_t(pair.channels);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[pair.channels <= 2 ? 0 : c])) > 2) return false;
        }
        return true;
    };
    bool found = false;
    for (int32_t sy = 0; sy < shot.height && !found; ++sy)
        for (int32_t sx = 0; sx + 48 <= shot.width && !found; ++sx) found = matchesAt(sx, sy);
    EXPECT_TRUE(found) << "the before/after picture is not shown";
    // The histograms' orange bars and the curve's blue line, near as much of
    // them as their own pictures have.
    const size_t orange = CountNear(Decode(dir / "r/histogram.png"), 217, 130, 43);
    const size_t blue = CountNear(Decode(dir / "r/curve.png"), 31, 95, 191);
    ASSERT_GT(orange, 1000u);
    ASSERT_GT(blue, 500u);
    EXPECT_GT(CountNear(shot, 217, 130, 43), orange / 2) << "the histograms are not shown";
    EXPECT_GT(CountNear(shot, 31, 95, 191), blue / 2) << "the curve is not shown";
}

// ---- The curve command's plot --------------------------------------------------------

TEST(CurvePlot, SvgPngOrPdfByItsName) {
    ScratchDir dir;
    for (const char* name : {"c.svg", "c.PNG", "c.pdf"}) {
        const ToolRun run =
            RunTool(dir, {"curve", "--adaptive", "--mean", "40", "--quiet", "--plot", dir / name});
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
    }
    Image png, svg;
    ASSERT_TRUE(PngAndRenderedSvg(VORN_RSVG_CONVERT, dir / "c.PNG", dir / "c.svg", &png, &svg));
    EXPECT_EQ(png.width, 606);
    EXPECT_LE(DifferingPixels(png, svg), kPictureTolerance);
    EXPECT_EQ(ReadText(dir / "c.pdf").rfind("%PDF-", 0), 0u);
}

}  // namespace
}  // namespace VornToolTest
