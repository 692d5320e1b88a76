/*
 * Draws the pictures of a tone mapping run and writes them, with an HTML page that shows them,
 * into one folder. The drawing routines issue calls on a Painter and Render turns these into bytes
 * of the wanted format, so the SVG and the PNG of a picture share one geometry. WriteReport
 * prepares the histograms and the pair's layout, runs the table of files entry by entry into
 * memory, and hands over the whole set for writing only when each entry has succeeded. The page
 * names the pictures relative to its own folder and states their sizes, so table, geometry and
 * markup must change together.
 */
#include "report.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "file_util.h"
#include "markup_text.h"

namespace VornTool {
namespace {

// Chart geometry: 2 pixels per level.
constexpr int32_t kScale = 2;
constexpr int32_t kSpan = 255 * kScale;  // 510
constexpr int32_t kMargin = 48;
constexpr int32_t kHistHeight = 160;
// 510 + 2 * 48 = 606, for both width and height: the plot is square, so the diagonal is the curve
// that changes nothing.
constexpr int32_t kCurveSize = kSpan + 2 * kMargin;
// One level wider than the curve: 256 bars of 2 pixels take 512, while the curve's 256 points span
// only 255 steps, 510. With the margins that makes 608.
constexpr int32_t kHistWidth = kSpan + kScale + 2 * kMargin;
// Two panels of 160 and three margins, above, between and below them: 464. DrawHistograms places
// its panels by the same sum.
constexpr int32_t kHistPictureHeight = 2 * kHistHeight + 3 * kMargin;

// The before/after picture: a row of labels over the two frames.
constexpr int32_t kPairGap = 8;
constexpr int32_t kPairHeader = 26;
constexpr int32_t kPairMinCell = 64;  // room for a label over a tiny frame

constexpr Rgb kGrid{221, 221, 221};
constexpr Rgb kAxis{60, 60, 60};
constexpr Rgb kDiagonal{153, 153, 153};
constexpr Rgb kCurveColor{31, 95, 191};
constexpr Rgb kBeforeColor{119, 119, 119};
constexpr Rgb kAfterColor{217, 130, 43};
constexpr Rgb kNoteColor{90, 90, 90};

// Shortest of %g: "2.2", "1", "0.5".
std::string Short(double v) {
    // %g gives at most six significant digits without trailing zeros, so 0.123456789 becomes
    // 0.123457 and the buffer has ample room even with a sign and an exponent.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The highest count of either histogram, so that both panels share one scale and can be compared
// by eye. Two histograms without any pixels give 1, since DrawHistograms divides by the result.
uint64_t MaxCount(const Histogram& a, const Histogram& b) {
    const uint64_t m =
        std::max(*std::max_element(a.begin(), a.end()), *std::max_element(b.begin(), b.end()));
    return m == 0 ? 1 : m;
}

// Accepts a directory that exists, also through a symbolic link, since stat follows links.
// Otherwise it creates the last component of the path only; a missing parent makes mkdir fail and
// ends in the error.
bool EnsureDirectory(const std::string& dir, std::string* error) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        *error = "cannot write report: " + QuoteName(dir) + " is not a directory";
        return false;
    }
    // Any failure of stat leads here, not only a missing path; mkdir then fails in its turn and
    // its errno supplies the reason.
    if (::mkdir(dir.c_str(), 0777) != 0) {
        *error = "cannot create report directory " + QuoteName(dir) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Where the two frames of the pair go.
struct PairLayout {
    // One factor for both frames, at most 1: frames are shrunk to fit but never enlarged.
    double scale = 1.0;
    int32_t width = 0, height = 0;
    double cell[2] = {0, 0};  // widths of the two columns
    double frameX[2] = {0, 0};
};

// Places the two frames in columns next to each other, each column at least kPairMinCell wide with
// its frame centred. Two frames 40 wide and 30 high keep scale 1: the columns are 64 wide, the
// frames start at 12 and 84, and the picture is 64 + 8 + 64 = 136 wide and 26 + 30 = 56 high.
PairLayout LayOutPair(const Image& before, const Image& after) {
    PairLayout layout;
    const double frames = double(before.width) + double(after.width);
    const double tallest = double(std::max(before.height, after.height));
    // Frames too large for one picture are shown smaller, both alike.
    const double room = double(kMaxPictureSide - kPairGap - 2 * kPairMinCell);
    // The smallest of the three limits wins. The room for the widths already sets aside the gap
    // and two minimum columns, because widening a narrow frame's column adds at most 64 pixels;
    // the height gives up the label row. Empty sizes skip the division.
    layout.scale = std::min({1.0, frames > 0 ? room / frames : 1.0,
                             tallest > 0 ? double(kMaxPictureSide - kPairHeader) / tallest : 1.0});
    const Image* images[2] = {&before, &after};
    double x = 0.0;
    for (int i = 0; i < 2; ++i) {
        const double w = std::floor(images[i]->width * layout.scale);
        layout.cell[i] = std::max(w, double(kPairMinCell));
        layout.frameX[i] = x + std::floor((layout.cell[i] - w) / 2.0);
        // The gap belongs between the columns only, so x ends as the full width of the picture.
        x += layout.cell[i] + (i == 0 ? kPairGap : 0);
    }
    layout.width = int32_t(x);
    layout.height = kPairHeader + int32_t(std::ceil(tallest * layout.scale));
    return layout;
}

// Maps input level to x and output level to y at 2 pixels per level from the origin at (48, 558).
// Pixel rows grow downwards, so levels are subtracted from y0: input 128 with output 200 lands at
// (48 + 256, 558 - 400) = (304, 158). The grid comes first and the curve after the axes, so the
// curve is not crossed by them.
void DrawCurve(Painter* p, const ToneCurve& curve, const std::string& title) {
    const double x0 = kMargin, y0 = kMargin + kSpan;  // origin, bottom left
    p->Text(kCurveSize / 2.0, 26, title, Painter::Middle, {30, 30, 30}, 13.0);
    for (int v : {0, 64, 128, 192, 255}) {
        const double d = v * kScale;
        p->Line(x0 + d, y0, x0 + d, y0 - kSpan, kGrid);
        p->Line(x0, y0 - d, x0 + kSpan, y0 - d, kGrid);
        p->Text(x0 + d, y0 + 18, std::to_string(v));
        p->Text(x0 - 6, y0 - d + 4, std::to_string(v), Painter::End);
    }
    p->Line(x0, y0, x0 + kSpan, y0 - kSpan, kDiagonal, 1.0, true);
    p->Line(x0, y0, x0 + kSpan, y0, kAxis);
    p->Line(x0, y0, x0, y0 - kSpan, kAxis);
    std::vector<Point> points;
    for (int x = 0; x < 256; ++x)
        points.push_back({x0 + x * kScale, y0 - double(curve[size_t(x)]) * kScale});
    p->Polyline(points, kCurveColor, 2.0);
    p->Text(kCurveSize / 2.0, kCurveSize - 8, "input level");
    p->Text(16, kCurveSize / 2.0, "output level", Painter::Middle, {30, 30, 30}, 12.0, true);
}

void DrawHistograms(Painter* p, const Histogram& before, const Histogram& after) {
    const uint64_t peak = MaxCount(before, after);
    const struct {
        const Histogram* hist;
        const char* label;
        Rgb color;
    } panels[] = {{&before, "luma histogram before", kBeforeColor},
                  {&after, "luma histogram after", kAfterColor}};
    for (int i = 0; i < 2; ++i) {
        // Bottom edge of the panel, from which the bars grow upwards: 48 + 160 = 208 for the
        // first, 48 + 320 + 48 = 416 for the second.
        const double base = kMargin + (i + 1) * kHistHeight + i * kMargin;
        p->Text(kHistWidth / 2.0, base - kHistHeight - 10, panels[i].label, Painter::Middle,
                {30, 30, 30}, 13.0);
        // The bars as one outline: a step along the tops of the levels.
        std::vector<Point> outline = {{double(kMargin), base}};
        for (int v = 0; v < 256; ++v) {
            // The count divided by the shared peak, times the panel height: 50 of a peak of 200
            // gives a bar of 40 pixels.
            const double h = double((*panels[i].hist)[size_t(v)]) / double(peak) * kHistHeight;
            // Two points per level, its left and right edge at the same height. Level 10 covers x
            // from 68 to 70, and the next level starts at 70, so neighbouring bars leave no gap.
            outline.push_back({double(kMargin + v * kScale), base - h});
            outline.push_back({double(kMargin + (v + 1) * kScale), base - h});
        }
        // Back down to the base line at the right edge of level 255, so that the polygon closes
        // along the bottom.
        outline.push_back({double(kMargin + 256 * kScale), base});
        p->FillPolygon(outline, panels[i].color);
        p->Line(kMargin, base, kMargin + kSpan + kScale, base, kAxis);
        // The extra pixel centres a label under its bar, which is 2 pixels wide.
        for (int v : {0, 128, 255}) p->Text(kMargin + v * kScale + 1, base + 16, std::to_string(v));
    }
    p->Text(kHistWidth - kMargin, kMargin - 28,
            "one scale: " + std::to_string(peak) + " pixels at the top", Painter::End, kNoteColor,
            11.0);
    p->Text(kHistWidth / 2.0, kHistPictureHeight - 10, "luma level");
}

// The layout must come from LayOutPair for these same two images. Labels are centred on the
// columns, not the frames, so they have room over a tiny frame as well.
void DrawPair(Painter* p, const Image& before, const Image& after, const PairLayout& layout) {
    const Image* images[2] = {&before, &after};
    const char* labels[2] = {"before", "after"};
    double cellX = 0.0;
    for (int i = 0; i < 2; ++i) {
        p->Text(cellX + layout.cell[i] / 2.0, 18, labels[i], Painter::Middle, {30, 30, 30}, 13.0);
        p->DrawImage(*images[i], layout.frameX[i], kPairHeader, layout.scale);
        // Repeats the step LayOutPair takes from column to column; if one changes, labels and
        // frames drift apart.
        cellX += layout.cell[i] + kPairGap;
    }
}

std::string Html(const std::string& text) {
    return XmlEscape(text);
}

// Escapes both cells, so callers pass plain text: markup in name or value would show up as text.
std::string Row(const std::string& name, const std::string& value) {
    return "<tr><th>" + Html(name) + "</th><td>" + Html(value) + "</td></tr>\n";
}

}  // namespace

// Counts each of the 256 levels. The braces zero the array first, and a uint8_t cannot index past
// its end; an empty plane gives all zeros, which MaxCount caters for.
Histogram LumaHistogram(const std::vector<uint8_t>& luma) {
    Histogram h{};
    for (uint8_t v : luma) ++h[v];
    return h;
}

bool CurvePicture(const ToneCurve& curve, const std::string& title, PictureFormat format,
                  std::vector<uint8_t>* bytes, std::string* error) {
    return Render([&](Painter* p) { DrawCurve(p, curve, title); }, kCurveSize, kCurveSize, format,
                  bytes, error);
}

bool HistogramPicture(const Histogram& before, const Histogram& after, PictureFormat format,
                      std::vector<uint8_t>* bytes, std::string* error) {
    return Render([&](Painter* p) { DrawHistograms(p, before, after); }, kHistWidth,
                  kHistPictureHeight, format, bytes, error);
}

bool BeforeAfterPicture(const Image& before, const Image& after, PictureFormat format,
                        std::vector<uint8_t>* bytes, std::string* error) {
    // Worked out anew from the images. The layout depends on their sizes alone, so it agrees with
    // the one WriteReport computes for the page's width and height.
    const PairLayout layout = LayOutPair(before, after);
    return Render([&](Painter* p) { DrawPair(p, before, after, layout); }, layout.width,
                  layout.height, format, bytes, error);
}

std::string DescribeRequest(const ToneRequest& request) {
    switch (request.kind) {
        case ToneKind::AdaptiveGtm: return "adaptive GTM";
        case ToneKind::FixedGtm:
            return "fixed GTM, gamma " + Short(request.gamma) + ", gain " + Short(request.gain);
        case ToneKind::Ltm:
            return "LTM, contrast " + Short(request.contrast) + ", gray point " +
                   Short(request.grayPoint) + ", clip limit " + Short(request.clipLimit) +
                   ", grid " + std::to_string(request.gridX) + "x" + std::to_string(request.gridY);
    }
    return "";
}

// Builds the page as one string. pairWidth and pairHeight must be the size of the before/after
// picture, as they become the img attributes that reserve its space while it loads; the chart
// sizes come from the constants the charts are drawn with.
std::string ReportPage(const ReportFacts& facts, int32_t pairWidth, int32_t pairHeight) {
    // Serves the input only: the output has its own wording below, since the same stream path
    // means standard output there.
    auto name = [](const std::string& path) {
        return IsStdStream(path) ? std::string("standard input") : path;
    };
    const bool sequence = facts.frames > 1;
    std::string ran = Row(
        "request", DescribeRequest(facts.request) + (facts.request.inPlace ? ", in place" : ""));
    ran += Row("input", name(facts.input));
    ran += Row("output", IsStdStream(facts.output) ? "standard output" : facts.output);
    if (!facts.layout.empty()) ran += Row("raw layout", facts.layout);
    ran += Row("frames",
               std::to_string(facts.frames) + (sequence ? " (the pictures show the first)" : ""));

    const LibraryReport& lib = facts.library;
    std::string said;
    said += Row("mean luma", lib.hasStats ? FixedPoint(lib.meanLuma, 6) : "not reported");
    // Gain and gamma are shown if either flag is set, while the mean luma above needs hasStats.
    said += Row("gain", lib.hasApplied || lib.hasStats ? FixedPoint(lib.gain, 6) : "not reported");
    said +=
        Row("gamma", lib.hasApplied || lib.hasStats ? FixedPoint(lib.gamma, 6) : "not reported");
    said +=
        Row(sequence ? "result of the run" : "result",
            std::string(ResultName(facts.result)) + " (" + std::to_string(int(facts.result)) + ")");

    // Kept unescaped here and escaped at its two uses, in the head and in the heading; a file name
    // may contain & or <.
    const std::string title = "vornswproc report: " + name(facts.input);
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        Html(title) +
        "</title>\n<style>\n"
        "body { font-family: 'DejaVu Sans', sans-serif; color: #1e1e1e; background: #fff; "
        "margin: 24px; }\n"
        "h1 { font-size: 20px; } h2 { font-size: 16px; margin-top: 28px; }\n"
        "table { border-collapse: collapse; }\n"
        "th, td { text-align: left; padding: 3px 16px 3px 0; vertical-align: top; }\n"
        "th { font-weight: normal; color: #555; }\n"
        "figure { margin: 12px 0; } figcaption { color: #555; font-size: 13px; }\n"
        "img { max-width: 100%; height: auto; border: 1px solid #ddd; }\n"
        ".charts { display: flex; flex-wrap: wrap; gap: 24px; align-items: flex-start; }\n"
        "</style>\n</head>\n<body>\n<h1>" +
        Html(title) + "</h1>\n<h2>What was run</h2>\n<table>\n" + ran +
        "</table>\n<h2>What the library reported" + (sequence ? " for the first frame" : "") +
        "</h2>\n<table>\n" + said +
        "</table>\n<h2>Before and after</h2>\n"
        "<figure><img decoding=\"sync\" src=\"before_after.png\" width=\"" +
        std::to_string(pairWidth) + "\" height=\"" + std::to_string(pairHeight) +
        "\" alt=\"the frame before and after\"></figure>\n"
        "<div class=\"charts\">\n"
        "<figure><img decoding=\"sync\" src=\"histogram.svg\" width=\"" +
        std::to_string(kHistWidth) + "\" height=\"" + std::to_string(kHistPictureHeight) +
        "\" alt=\"luma histograms before and after\">"
        "<figcaption>luma histograms (histogram.svg, .png)</figcaption></figure>\n"
        "<figure><img decoding=\"sync\" src=\"curve.svg\" width=\"" +
        std::to_string(kCurveSize) + "\" height=\"" + std::to_string(kCurveSize) +
        "\" alt=\"the tone curve applied\">"
        "<figcaption>the tone curve applied (curve.svg, .png)</figcaption></figure>\n"
        "</div>\n</body>\n</html>\n";
    return page;
}

namespace {

// What the files of a report are drawn from.
struct ReportInputs {
    // The references borrow from WriteReport's arguments, so this struct must not outlive that
    // call. It is filled by position, so the order of members matters.
    const ToneCurve& curve;
    Histogram before, after;
    const Image& pairBefore;
    const Image& pairAfter;
    PairLayout pair;
    const ReportFacts& facts;
};

constexpr const char* kCurveTitle = "tone curve applied";

// Every file of a report, in the order written: adding a file is one line.
struct ReportFile {
    const char* name;
    // A plain function pointer: the lambdas in the table can capture nothing and must find all
    // they need in ReportInputs.
    bool (*draw)(const ReportInputs&, std::vector<uint8_t>*, std::string*);
};
// ReportFileNames and WriteReport both walk this table, so the names declared beforehand and the
// files written cannot differ. ReportPage has the names it links to spelled out in its markup, so
// a rename here needs one there.
const ReportFile kReportFiles[] = {
    {"curve.svg",
     [](const ReportInputs& r, std::vector<uint8_t>* bytes, std::string* error) {
         return CurvePicture(r.curve, kCurveTitle, PictureFormat::Svg, bytes, error);
     }},
    {"curve.png",
     [](const ReportInputs& r, std::vector<uint8_t>* bytes, std::string* error) {
         return CurvePicture(r.curve, kCurveTitle, PictureFormat::Png, bytes, error);
     }},
    {"histogram.svg",
     [](const ReportInputs& r, std::vector<uint8_t>* bytes, std::string* error) {
         return HistogramPicture(r.before, r.after, PictureFormat::Svg, bytes, error);
     }},
    {"histogram.png",
     [](const ReportInputs& r, std::vector<uint8_t>* bytes, std::string* error) {
         return HistogramPicture(r.before, r.after, PictureFormat::Png, bytes, error);
     }},
    {"before_after.svg",
     [](const ReportInputs& r, std::vector<uint8_t>* bytes, std::string* error) {
         return BeforeAfterPicture(r.pairBefore, r.pairAfter, PictureFormat::Svg, bytes, error);
     }},
    {"before_after.png",
     [](const ReportInputs& r, std::vector<uint8_t>* bytes, std::string* error) {
         return BeforeAfterPicture(r.pairBefore, r.pairAfter, PictureFormat::Png, bytes, error);
     }},
    {"index.html",
     [](const ReportInputs& r, std::vector<uint8_t>* bytes, std::string*) {
         const std::string page = ReportPage(r.facts, r.pair.width, r.pair.height);
         bytes->assign(page.begin(), page.end());
         return true;
     }},
};

}  // namespace

std::vector<std::string> ReportFileNames() {
    std::vector<std::string> names;
    for (const ReportFile& file : kReportFiles) names.push_back(file.name);
    return names;
}

// Fills every file in memory before writing any. A picture that cannot be drawn therefore leaves
// files already in the folder untouched, though a folder created on the way stays.
bool WriteReport(const std::string& dir, const Image& before, const Image& after,
                 const std::vector<uint8_t>& lumaBefore, const std::vector<uint8_t>& lumaAfter,
                 const ToneCurve& curve, const ReportFacts& facts, std::string* error) {
    if (!EnsureDirectory(dir, error)) return false;
    const ReportInputs inputs{curve,
                              LumaHistogram(lumaBefore),
                              LumaHistogram(lumaAfter),
                              before,
                              after,
                              LayOutPair(before, after),
                              facts};
    std::vector<NamedBytes> files;
    for (const ReportFile& file : kReportFiles) {
        files.push_back(NamedBytes{dir + "/" + file.name, {}});
        // The pointer into files is used only during this call; the next push_back may move the
        // elements.
        if (!file.draw(inputs, &files.back().bytes, error)) return false;
    }
    return WriteFilesAtomically(files, error);
}

}  // namespace VornTool
