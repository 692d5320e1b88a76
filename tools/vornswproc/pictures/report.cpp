/*
 * Draws the report's charts and frame pictures and writes them together with the page into one
 * folder. Layout is kept apart from drawing: LayOutPair and LayOutPreview work out sizes and
 * positions first, because Render needs the size before a picture runs and the page is given the
 * same numbers. WriteReport walks one table of files, draws each into memory from a shared
 * ReportInputs and hands the whole set to WriteFilesAtomically at the end, so a failed drawing
 * returns before that step.
 */
#include "pictures/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/output_file.h"
#include "files/quote_name.h"
#include "files/std_streams.h"
#include "pictures/chart_sizes.h"
#include "pictures/markup_text.h"

namespace VornTool {
namespace {

constexpr Rgb kGrid{221, 221, 221};
constexpr Rgb kAxis{60, 60, 60};
constexpr Rgb kDiagonal{153, 153, 153};
constexpr Rgb kCurveColor{31, 95, 191};
constexpr Rgb kBeforeColor{119, 119, 119};
constexpr Rgb kAfterColor{217, 130, 43};
constexpr Rgb kNoteColor{90, 90, 90};

// The highest count in either histogram, so that both panels share one scale. Two empty histograms
// give 1, as DrawHistograms divides by the result.
uint64_t MaxCount(const Histogram& a, const Histogram& b) {
    const uint64_t m =
        std::max(*std::max_element(a.begin(), a.end()), *std::max_element(b.begin(), b.end()));
    return m == 0 ? 1 : m;
}

// Where the two frames of the pair go.
struct PairLayout {
    double scale = 1.0;
    int32_t width = 0, height = 0;
    double cell[2] = {0, 0};  // widths of the two columns
    double frameX[2] = {0, 0};
};

// Columns are at least kPairMinCell wide and narrower frames are centred in them. Frames of 40x30
// and 100x30 get columns of 64 and 100: the first frame starts at 12, the second at 64 + 8 = 72,
// and the picture is 172 wide and 26 + 30 = 56 high.
PairLayout LayOutPair(const Image& before, const Image& after) {
    PairLayout layout;
    const double tallest = double(std::max(before.height, after.height));
    layout.scale = PairScale(before.width, before.height, after.width, after.height);
    const Image* images[2] = {&before, &after};
    double x = 0.0;
    for (int i = 0; i < 2; ++i) {
        const double w = std::floor(images[i]->width * layout.scale);
        layout.cell[i] = std::max(w, double(kPairMinCell));
        layout.frameX[i] = x + std::floor((layout.cell[i] - w) / 2.0);
        x += layout.cell[i] + (i == 0 ? kPairGap : 0);
    }
    layout.width = int32_t(x);
    layout.height = kPairHeader + int32_t(std::ceil(tallest * layout.scale));
    return layout;
}

// Levels map to kScale pixels each, with y counted upwards from the bottom. With an origin of (48,
// 558), input 128 and output 150 land at x = 48 + 256 = 304 and y = 558 - 300 = 258.
void DrawCurve(Painter* p, const ToneCurve& curve, const std::string& title) {
    const double x0 = kMargin, y0 = kMargin + kSpan;  // origin, bottom left
    p->Text(kCurveSize / 2.0, 26, title, Painter::Middle, {30, 30, 30}, kTitleText);
    for (int v : {0, 64, 128, 192, 255}) {
        const double d = v * kScale;
        p->Line(x0 + d, y0, x0 + d, y0 - kSpan, kGrid);
        p->Line(x0, y0 - d, x0 + kSpan, y0 - d, kGrid);
        p->Text(x0 + d, y0 + 18, std::to_string(v), Painter::Middle, {30, 30, 30}, kSmallestText);
        p->Text(x0 - 6, y0 - d + 4, std::to_string(v), Painter::End, {30, 30, 30}, kSmallestText);
    }
    // The dashed diagonal is where output equals input, so a curve above it brightens and one
    // below it darkens.
    p->Line(x0, y0, x0 + kSpan, y0 - kSpan, kDiagonal, 1.0, true);
    p->Line(x0, y0, x0 + kSpan, y0, kAxis);
    p->Line(x0, y0, x0, y0 - kSpan, kAxis);
    std::vector<Point> points;
    for (int x = 0; x < 256; ++x)
        points.push_back({x0 + x * kScale, y0 - double(curve[size_t(x)]) * kScale});
    p->Polyline(points, kCurveColor, 2.0);
    p->Text(kCurveSize / 2.0, kCurveSize - 8, "input level", Painter::Middle, {30, 30, 30},
            kLabelText);
    p->Text(16, kCurveSize / 2.0, "output level", Painter::Middle, {30, 30, 30}, kLabelText, true);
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
        // The bottom line of panel i: 48 + 160 = 208 for the first and 48 + 320 + 48 = 416 for the
        // second.
        const double base = kMargin + (i + 1) * kHistHeight + i * kMargin;
        p->Text(kHistWidth / 2.0, base - kHistHeight - 10, panels[i].label, Painter::Middle,
                {30, 30, 30}, kTitleText);
        // The bars as one outline: a step along the tops of the levels.
        std::vector<Point> outline = {{double(kMargin), base}};
        // Each level adds two points, the left and right end of its bar top. Level 10 spans x = 68
        // to 70, and a count of half the peak is 80 pixels high.
        for (int v = 0; v < 256; ++v) {
            const double h = double((*panels[i].hist)[size_t(v)]) / double(peak) * kHistHeight;
            outline.push_back({double(kMargin + v * kScale), base - h});
            outline.push_back({double(kMargin + (v + 1) * kScale), base - h});
        }
        outline.push_back({double(kMargin + 256 * kScale), base});
        p->FillPolygon(outline, panels[i].color);
        // One kScale longer than the curve's axis, since the bar of level 255 has a width of its
        // own.
        p->Line(kMargin, base, kMargin + kSpan + kScale, base, kAxis);
        for (int v : {0, 128, 255})
            p->Text(kMargin + v * kScale + 1, base + 16, std::to_string(v), Painter::Middle,
                    {30, 30, 30}, kSmallestText);
    }
    p->Text(kHistWidth - kMargin, kMargin - 28,
            "one scale: " + std::to_string(peak) + " pixels at the top", Painter::End, kNoteColor,
            kSmallestText);
    p->Text(kHistWidth / 2.0, kHistPictureHeight - 10, "luma level", Painter::Middle, {30, 30, 30},
            kLabelText);
}

// Steps through the columns the way LayOutPair did, so the two have to change together.
void DrawPair(Painter* p, const Image& before, const Image& after, const PairLayout& layout) {
    const Image* images[2] = {&before, &after};
    const char* labels[2] = {"before", "after"};
    double cellX = 0.0;
    for (int i = 0; i < 2; ++i) {
        p->Text(cellX + layout.cell[i] / 2.0, 18, labels[i], Painter::Middle, {30, 30, 30}, 13.0);
        p->DrawImage(*images[i], layout.frameX[i], kPairHeader, layout.scale);
        cellX += layout.cell[i] + kPairGap;
    }
}

// The preview: the two frames side by side without labels (the page sets
// them as text), both scaled alike to at most kPreviewMaxPixels.
struct PreviewLayout {
    double scale = 1.0;
    int32_t width = 0, height = 0;
    double afterX = 0.0;
};

PreviewLayout LayOutPreview(const Image& before, const Image& after) {
    PreviewLayout layout;
    const double frames = double(before.width) + double(after.width);
    const double height = double(std::max(before.height, after.height));
    auto place = [&](double scale) {
        layout.scale = scale;
        const double beforeWidth = std::max(1.0, std::floor(before.width * scale));
        const double afterWidth = std::max(1.0, std::floor(after.width * scale));
        layout.afterX = beforeWidth + kPairGap;
        layout.width = int32_t(layout.afterX + afterWidth);
        layout.height = std::max(1, int32_t(std::floor(height * scale)));
    };
    // The starting scale is the smallest of four limits: no enlargement, the pixel budget (a
    // square root, since both sides shrink) and cairo's largest side in width and height. Two
    // 4000x3000 frames start at about 0.2885, which gives 2316x865 or 2003340 pixels because the
    // gap did not shrink. One round of the loop brings that to 2312x864, or 1997568.
    place(
        std::min({1.0, std::sqrt(kPreviewMaxPixels / ((frames + kPairGap) * height)),
                  double(kMaxPictureSide - kPairGap) / frames, double(kMaxPictureSide) / height}));
    // The gap keeps its 8 pixels at any scale: shrink a little more while
    // the picture is above its pixel budget.
    for (int i = 0; i < 16 && double(layout.width) * layout.height > kPreviewMaxPixels; ++i)
        place(layout.scale * 0.999 *
              std::sqrt(kPreviewMaxPixels / (double(layout.width) * layout.height)));
    return layout;
}

void DrawPreview(Painter* p, const Image& before, const Image& after, const PreviewLayout& layout) {
    p->DrawImage(before, 0, 0, layout.scale);
    p->DrawImage(after, layout.afterX, 0, layout.scale);
}

}  // namespace

// One scale for both frames, at most 1. Two frames 20000 wide and of modest height give 32631 /
// 40000, about 0.816. Zero widths or heights set no limit, which avoids dividing by zero.
double PairScale(int32_t beforeWidth, int32_t beforeHeight, int32_t afterWidth,
                 int32_t afterHeight) {
    const double frames = double(beforeWidth) + double(afterWidth);
    const double tallest = double(std::max(beforeHeight, afterHeight));
    // Frames too large for one picture are shown smaller, both alike.
    const double room = double(kMaxPictureSide - kPairGap - 2 * kPairMinCell);
    // room holds back both minimum columns, because widening a tiny frame's column must not push
    // the picture past kMaxPictureSide.
    return std::min({1.0, frames > 0 ? room / frames : 1.0,
                     tallest > 0 ? double(kMaxPictureSide - kPairHeader) / tallest : 1.0});
}

// Shrinks by averaging blocks of source pixels, one preview row at a time. The image is taken by
// value, so one that needs no shrinking is returned as it came.
Image PairPreview(Image image, double scale) {
    if (scale >= 1.0 || image.width <= 0 || image.height <= 0) return image;
    const int32_t w = image.width, h = image.height;
    const size_t ch = size_t(image.channels);
    // An alpha channel that is 255 throughout is dropped, turning four channels into three or two
    // into one; the scan starts at the first alpha sample and ends at the first other value.
    bool opaque = ch == 2 || ch == 4;
    for (size_t i = ch - 1; opaque && i < image.pixels.size(); i += ch)
        opaque = image.pixels[i] == 255;
    Image preview;
    preview.width = std::max(1, int32_t(std::floor(w * scale)));
    preview.height = std::max(1, int32_t(std::floor(h * scale)));
    preview.channels = int(opaque ? ch - 1 : ch);
    const size_t outCh = size_t(preview.channels);
    preview.pixels.resize(size_t(preview.width) * size_t(preview.height) * outCh);
    std::vector<uint64_t> sums(size_t(preview.width) * ch);
    for (int32_t py = 0; py < preview.height; ++py) {
        // Blocks follow each other without gaps or overlap: 10 rows into 4 give 0-2, 2-5, 5-7 and
        // 7-10, end excluded. The 64-bit product keeps py * h from overflowing, and the max below
        // gives each block at least one row.
        const int64_t y0 = int64_t(py) * h / preview.height;
        const int64_t y1 = std::max(y0 + 1, int64_t(py + 1) * h / preview.height);
        std::fill(sums.begin(), sums.end(), 0);
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* row = image.pixels.data() + size_t(y) * size_t(w) * ch;
            for (int32_t px = 0; px < preview.width; ++px) {
                const int64_t x0 = int64_t(px) * w / preview.width;
                const int64_t x1 = std::max(x0 + 1, int64_t(px + 1) * w / preview.width);
                for (int64_t x = x0; x < x1; ++x)
                    for (size_t c = 0; c < ch; ++c)
                        sums[size_t(px) * ch + c] += row[size_t(x) * ch + c];
            }
        }
        uint8_t* out = preview.pixels.data() + size_t(py) * size_t(preview.width) * outCh;
        for (int32_t px = 0; px < preview.width; ++px) {
            // The same bounds as in the summing loop; if they differed, count would not match the
            // number of pixels summed.
            const int64_t x0 = int64_t(px) * w / preview.width;
            const int64_t x1 = std::max(x0 + 1, int64_t(px + 1) * w / preview.width);
            const uint64_t count = uint64_t((x1 - x0) * (y1 - y0));
            // Alpha comes last, so leaving it out only ends this loop one channel earlier. Adding
            // half the count rounds to nearest: a sum of 100 over 6 pixels gives 103 / 6 = 17.
            for (size_t c = 0; c < outCh; ++c)
                out[size_t(px) * outCh + c] =
                    uint8_t((sums[size_t(px) * ch + c] + count / 2) / count);
        }
    }
    return preview;
}

Histogram LumaHistogram(const std::vector<uint8_t>& luma) {
    Histogram h{};
    for (uint8_t v : luma) ++h[v];
    return h;
}

// Render runs the picture before it returns, so the lambda may capture the arguments by reference,
// here and in the functions below.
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
    const PairLayout layout = LayOutPair(before, after);
    return Render([&](Painter* p) { DrawPair(p, before, after, layout); }, layout.width,
                  layout.height, format, bytes, error);
}

bool PreviewPicture(const Image& before, const Image& after, std::vector<uint8_t>* bytes,
                    std::string* error) {
    const PreviewLayout layout = LayOutPreview(before, after);
    return Render([&](Painter* p) { DrawPreview(p, before, after, layout); }, layout.width,
                  layout.height, PictureFormat::Png, bytes, error);
}

namespace {

// What the files of a report are drawn from.
struct ReportInputs {
    // A reference, like the images and the facts: they belong to WriteReport's caller and have to
    // outlive the drawing. The histograms are copies.
    const ToneCurve& curve;
    Histogram before, after;
    const Image& pairBefore;
    const Image& pairAfter;
    PairLayout pair;
    PreviewLayout preview;
    const ReportFacts& facts;
};

// Every file of a report, in the order written: adding a file is one line.
struct ReportFile {
    const char* name;
    // A plain function pointer, so the lambdas in the table capture nothing and get their data
    // through ReportInputs.
    bool (*draw)(const ReportInputs&, std::vector<uint8_t>*, std::string*);
};
const ReportFile kReportFiles[] = {
    {"curve.svg",
     [](const ReportInputs& r, std::vector<uint8_t>* bytes, std::string* error) {
         return CurvePicture(r.curve, CurveTitle(r.facts.library), PictureFormat::Svg, bytes,
                             error);
     }},
    {"curve.png",
     [](const ReportInputs& r, std::vector<uint8_t>* bytes, std::string* error) {
         return CurvePicture(r.curve, CurveTitle(r.facts.library), PictureFormat::Png, bytes,
                             error);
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
    {"preview.png",
     [](const ReportInputs& r, std::vector<uint8_t>* bytes, std::string* error) {
         return PreviewPicture(r.pairBefore, r.pairAfter, bytes, error);
     }},
    {"index.html",
     [](const ReportInputs& r, std::vector<uint8_t>* bytes, std::string*) {
         // The page gets its sizes from the layouts in ReportInputs. BeforeAfterPicture and
         // PreviewPicture compute their layouts again from the same images, so the numbers agree.
         const std::string page = ReportPage(r.facts, {r.pair.width, r.pair.height},
                                             {r.preview.width, r.preview.height, r.preview.scale});
         bytes->assign(page.begin(), page.end());
         return true;
     }},
};

}  // namespace

// Read from the table WriteReport uses, so the names match the files written.
std::vector<std::string> ReportFileNames() {
    std::vector<std::string> names;
    for (const ReportFile& file : kReportFiles) names.push_back(file.name);
    return names;
}

bool WriteReport(const std::string& dir, const Image& before, const Image& after,
                 const ReportLuma& luma, const ReportFacts& facts, std::string* error) {
    if (!EnsureOutputFolder(dir, "report", error)) return false;
    const ReportInputs inputs{luma.curve,
                              luma.before,
                              luma.after,
                              before,
                              after,
                              LayOutPair(before, after),
                              LayOutPreview(before, after),
                              facts};
    std::vector<NamedBytes> files;
    for (const ReportFile& file : kReportFiles) {
        files.push_back(NamedBytes{dir + "/" + file.name, {}});
        if (!file.draw(inputs, &files.back().bytes, error)) return false;
    }
    return WriteFilesAtomically(files, error);
}

}  // namespace VornTool
