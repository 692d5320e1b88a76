/*
 * Builds the text of the report's HTML page and the short descriptions of curve, layout and
 * request that go with it. ReportPage turns the facts of a run into two tables, one for what was
 * asked and one for what the library returned, then sets them into a fixed frame of markup around
 * images referred to by file name. Row escapes the table cells, and ChartFigure writes the markup
 * of a chart. Nothing here opens a file or keeps state between calls: the functions return
 * strings, and the caller supplies the picture sizes.
 */
#include "pictures/report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/std_streams.h"
#include "pictures/chart_sizes.h"
#include "pictures/drawing.h"
#include "pictures/markup_text.h"

namespace VornTool {
namespace {

// Shortest of %g: "2.2", "1", "0.5".
std::string Short(double v) {
    // %g keeps six significant digits and drops trailing zeros, so 2.2000000477 prints as "2.2".
    // Its longest results, such as -1.23457e+100 with 13 characters, fit the buffer.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string Html(const std::string& text) {
    return XmlEscape(text);
}

// Escapes both cells itself, so callers pass plain text; markup or text escaped beforehand would
// show up literally on the page.
std::string Row(const std::string& name, const std::string& value) {
    return "<tr><th>" + Html(name) + "</th><td>" + Html(value) + "</td></tr>\n";
}

// A chart of the page at its own size, with the smallest text it draws.
std::string ChartFigure(const char* name, int32_t width, int32_t height, const char* alt,
                        const char* caption, const char* className) {
    // One base name yields both files: "curve" gives curve.svg, which is shown and linked, and
    // curve.png, which is only linked. The links are relative, so the pictures must lie in the
    // page's folder under these names. The arguments enter the markup as they stand, which suits
    // the literals ReportPage passes.
    const std::string svg = std::string(name) + ".svg", png = std::string(name) + ".png";
    return "<figure class=\"" + std::string(className) + "\"><img decoding=\"sync\" src=\"" + svg +
           "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\" data-text-px=\"" + FixedPoint(kSmallestText, 0) + "\" alt=\"" + alt +
           "\"><figcaption>" + caption + " (<a href=\"" + svg + "\">" + svg + "</a>, <a href=\"" +
           png + "\">.png</a>)</figcaption></figure>\n";
}

// The page's style: one column, two from 1200 pixels wide (the facts beside
// the curve, the frames and the histograms under them). The charts keep their
// own size there, so their labels read at the size they were drawn.
constexpr const char* kPageStyle =
    "body { font-family: 'DejaVu Sans', sans-serif; font-size: 15px; color: #1e1e1e; "
    "background: #fff; margin: 24px; }\n"
    "h1 { font-size: 22px; margin: 0 0 8px; } h2 { font-size: 17px; margin: 20px 0 8px; }\n"
    "table { border-collapse: collapse; }\n"
    "th, td { text-align: left; padding: 3px 16px 3px 0; vertical-align: top; }\n"
    "th { font-weight: normal; color: #555; white-space: nowrap; }\n"
    "td { overflow-wrap: anywhere; }\n"
    "figure { margin: 12px 0; } figcaption { color: #555; font-size: 14px; margin-top: 4px; }\n"
    "img { max-width: 100%; height: auto; border: 1px solid #ddd; }\n"
    ".page { display: grid; grid-template-columns: minmax(0, 1fr); column-gap: 24px; }\n"
    ".pair-labels { display: grid; grid-template-columns: 1fr 1fr; column-gap: 8px; "
    "text-align: center; font-size: 15px; }\n"
    "@media (min-width: 1200px) {\n"
    "  .page { grid-template-columns: minmax(0, 1fr) auto; }\n"
    "  .curve { grid-column: 2; grid-row: 1; margin-top: 0; }\n"
    "  .curve img { max-width: none; }\n"
    "  .facts { grid-column: 1; grid-row: 1; }\n"
    "  .frames, .histogram { grid-column: 1 / -1; }\n"
    "}\n";

}  // namespace

std::string CurveTitle(const LibraryReport& library) {
    // Either flag is enough for gamma and gain to count as reported. ReportPage tests the same
    // pair for its gain and gamma rows, so keep the conditions alike or title and table will
    // disagree.
    if (!library.hasApplied && !library.hasStats) return "tone curve applied";
    return "tone curve applied: gamma " + FixedPoint(library.gamma, 6) + ", gain " +
           FixedPoint(library.gain, 6);
}

std::string DescribeLayout(const RawLayout& layout, bool y4m) {
    std::string strides, offsets;
    // A comma precedes every entry but the first, so strides 1284, 644 and 644 become
    // "1284,644,644" with none left over at the end.
    for (int i = 0; i < layout.planeCount; ++i) {
        strides += (i == 0 ? "" : ",") + std::to_string(layout.planes[i].stride);
        offsets += (i == 0 ? "" : ",") + std::to_string(layout.planes[i].offset);
    }
    return std::string(y4m ? "y4m, " : "") + RawFormatName(layout.format) + " " +
           std::to_string(layout.width) + "x" + std::to_string(layout.height) + "; plane strides " +
           strides + "; plane offsets " + offsets + "; frame size " +
           std::to_string(layout.frameBytes) + " bytes";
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
    // Reached only when kind holds a value that no case above handles; a new kind needs its own
    // case or its request row stays blank.
    return "";
}

// preview.width must be above zero, because the shown height is found by dividing by it.
std::string ReportPage(const ReportFacts& facts, const PictureSize& pair,
                       const PictureSize& preview) {
    auto name = [](const std::string& path) {
        return IsStdStream(path) ? std::string("standard input") : path;
    };
    // A single frame still counts as part of a sequence when its number is above 0: with frames 1
    // and shownFrame 5 the page must say which frame it shows. The flag changes the frames row,
    // the result's label and the heading of the second table.
    const bool sequence = facts.frames > 1 || facts.shownFrame > 0;
    std::string ran = Row(
        "request", DescribeRequest(facts.request) + (facts.request.inPlace ? ", in place" : ""));
    ran += Row("input", name(facts.input));
    ran += Row("output", IsStdStream(facts.output) ? "standard output" : facts.output);
    if (!facts.layout.empty()) ran += Row("raw layout", facts.layout);
    const std::string shown = "frame " + std::to_string(facts.shownFrame);
    ran += Row("frames", std::to_string(facts.frames) +
                             (sequence ? " (the pictures show " + shown + ")" : ""));

    const LibraryReport& lib = facts.library;
    std::string said;
    // Mean luma needs hasStats, whereas gain and gamma below are also known when only hasApplied
    // is set.
    said += Row("mean luma", lib.hasStats ? FixedPoint(lib.meanLuma, 6) : "not reported");
    said += Row("gain", lib.hasApplied || lib.hasStats ? FixedPoint(lib.gain, 6) : "not reported");
    said +=
        Row("gamma", lib.hasApplied || lib.hasStats ? FixedPoint(lib.gamma, 6) : "not reported");
    // The result belongs to the whole run while the rows above describe the shown frame, so a
    // sequence gets a label that tells them apart.
    said +=
        Row(sequence ? "result of the run" : "result",
            std::string(ResultName(facts.result)) + " (" + std::to_string(int(facts.result)) + ")");

    // A tiny frame is shown larger, pixel by pixel, so that its labels fit.
    const int32_t shownWidth = std::max(preview.width, kPreviewMinWidth);
    // Keeps the preview's proportions: a 40x10 preview widened to 400 would get 10 * 400 / 40 =
    // 100 rows. Where the width is not raised, the height comes out unchanged.
    const int32_t shownHeight =
        int32_t(std::lround(double(preview.height) * double(shownWidth) / double(preview.width)));
    const bool scaled = preview.scale < 1.0;
    const std::string title = "vornswproc report: " + name(facts.input);
    // The title is escaped here, but the table rows go in as they are because Row has already
    // escaped their cells. The class names must match the selectors in kPageStyle, which place the
    // sections in the grid. The labels' box is limited to the shown width so that "before" and
    // "after" stay over their halves of the image, and pixelated rendering is asked for only when
    // the preview is enlarged.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" +
           Html(title) + "</title>\n<style>\n" + kPageStyle + "</style>\n</head>\n<body>\n<h1>" +
           Html(title) + "</h1>\n<div class=\"page\">\n<section class=\"facts\">\n" +
           "<h2>What was run</h2>\n<table>\n" + ran + "</table>\n<h2>What the library reported" +
           (sequence ? " for " + shown : "") + "</h2>\n<table>\n" + said +
           "</table>\n</section>\n" +
           ChartFigure("curve", kCurveSize, kCurveSize, "the tone curve applied",
                       "the tone curve applied", "curve") +
           "<section class=\"frames\">\n<h2>Before and after</h2>\n"
           "<div class=\"pair-labels\" style=\"max-width: " +
           std::to_string(shownWidth) +
           "px\"><span>before</span><span>after</span></div>\n"
           "<img class=\"preview\"" +
           std::string(shownWidth > preview.width ? " style=\"image-rendering: pixelated\"" : "") +
           " decoding=\"sync\" src=\"preview.png\" width=\"" + std::to_string(shownWidth) +
           "\" height=\"" + std::to_string(shownHeight) +
           "\" alt=\"the frame before and after\">\n<p>" +
           (scaled ? "A preview; full size" : "Full size") + " (" + std::to_string(pair.width) +
           "x" + std::to_string(pair.height) +
           " pixels, with labels): <a href=\"before_after.png\">before_after.png</a>, "
           "<a href=\"before_after.svg\">before_after.svg</a></p>\n</section>\n" +
           ChartFigure("histogram", kHistWidth, kHistPictureHeight,
                       "luma histograms before and after", "luma histograms", "histogram") +
           "</div>\n</body>\n</html>\n";
}

}  // namespace VornTool
