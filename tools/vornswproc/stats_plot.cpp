#include "stats_plot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "raster.h"
#include "svg_text.h"

namespace VornTool {
namespace {

// Geometry shared by the SVG and PNG forms.
constexpr int32_t kWidth = 1000;
constexpr int32_t kHeight = 470;
constexpr double kLeft = 70.0;
constexpr double kTop = 56.0;
constexpr double kPlotWidth = TimelinePlot::kColumns;
constexpr double kPlotHeight = 300.0;
constexpr double kBottom = kTop + kPlotHeight;
constexpr double kRight = kLeft + kPlotWidth;

// Pixels a step mark's label needs to its right.
constexpr double kLabelRoom = 28.0;

constexpr Rgb kInputColor{31, 95, 191};
constexpr Rgb kOutputColor{217, 130, 43};
constexpr Rgb kGainColor{42, 157, 75};
constexpr Rgb kGammaColor{142, 68, 173};
constexpr Rgb kStepColor{192, 57, 43};
constexpr Rgb kStepLineColor{246, 196, 190};
constexpr Rgb kGridColor{230, 230, 230};
constexpr Rgb kAxisColor{60, 60, 60};
constexpr Rgb kThresholdColor{150, 150, 150};
constexpr Rgb kTextColor{30, 30, 30};

struct Point {
    double x, y;
};

}  // namespace

// The picture as shapes, in drawing order.
struct TimelinePlot::Scene {
    struct Path {
        std::vector<Point> points;
        Rgb color;
        int width = 1;
        bool dashed = false;
        bool closed = false;  // a filled polygon
        std::string title;    // shown by SVG viewers on hover
    };
    struct Label {
        double x, y;  // baseline; x is the anchor
        std::string text;
        int anchor = 0;  // -1 start, 0 middle, 1 end
        Rgb color = kTextColor;
        bool halo = false;  // on a white ground, to stay legible over the curves
    };
    std::vector<Path> paths;
    std::vector<Label> labels;

    void Line(double x0, double y0, double x1, double y1, Rgb color, int width = 1,
              bool dashed = false) {
        paths.push_back(Path{{{x0, y0}, {x1, y1}}, color, width, dashed, false, ""});
    }
    void Text(double x, double y, const std::string& text, int anchor = 0, Rgb color = kTextColor,
              bool halo = false) {
        labels.push_back(Label{x, y, text, anchor, color, halo});
    }
};

namespace {

// ---- a 5x7 pixel font for the PNG form: digits, a few signs, the lower-case letters and
// the capitals the labels use (other capitals fall back to lower case); any other
// character is left blank.

struct Glyph {
    char c;
    uint8_t rows[7];  // five bits each, the leftmost pixel in bit 4
};

constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'b', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'g', {0x00, 0x00, 0x0F, 0x11, 0x0F, 0x01, 0x0E}},
    {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
    {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}},
    {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'y', {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}},
    {'|', {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
};
constexpr int32_t kGlyphAdvance = 6;

const Glyph* FindGlyph(char c) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.c == c) return &glyph;
    return nullptr;
}

void DrawText(Canvas* canvas, double x, double baseline, const std::string& text, int anchor,
              Rgb color, bool halo) {
    const int32_t width = int32_t(text.size()) * kGlyphAdvance - 1;
    int32_t left = int32_t(std::lround(x));
    if (anchor == 0) left -= width / 2;
    if (anchor > 0) left -= width;
    const int32_t top = int32_t(std::lround(baseline)) - 7;
    if (halo) canvas->FillRect(left - 2, top - 2, left + width + 1, top + 8, {255, 255, 255});
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = FindGlyph(text[i]);
        if (glyph == nullptr)
            glyph = FindGlyph(char(std::tolower(static_cast<unsigned char>(text[i]))));
        if (glyph == nullptr) continue;
        for (int32_t row = 0; row < 7; ++row)
            for (int32_t col = 0; col < 5; ++col)
                if (glyph->rows[row] & (0x10 >> col)) {
                    const int32_t px = left + int32_t(i) * kGlyphAdvance + col;
                    canvas->FillRect(px, top + row, px, top + row, color);
                }
    }
}

// ---- scales

double LumaY(double luma) {
    return kBottom - kPlotHeight * luma / 255.0;
}

// The right axis runs from 1 (the least gain and gamma) to `top`.
double FactorY(double value, double top) {
    return kBottom - kPlotHeight * (value - 1.0) / (top - 1.0);
}

// Tick spacing of the frame axis: 1, 2 or 5 times a power of ten, at most
// about ten ticks.
uint64_t FrameTickStep(uint64_t frames) {
    uint64_t step = 1;
    for (;;) {
        for (uint64_t m : {1, 2, 5})
            if (frames / (step * m) <= 10) return step * m;
        step *= 10;
    }
}

std::string Num(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Color(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

std::string Plural(uint64_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

bool EndsWithPng(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

}  // namespace

void TimelinePlot::Halve() {
    std::vector<Column> merged;
    merged.reserve(columns_.size() / 2 + 1);
    for (size_t c = 0; c < columns_.size(); c += 2) {
        Column m = columns_[c];
        if (c + 1 < columns_.size()) {
            const Column& b = columns_[c + 1];
            for (int k = 0; k < kCurves; ++k) {
                if (b.min[k] < m.min[k]) {
                    m.min[k] = b.min[k];
                    m.minAt[k] = b.minAt[k];
                }
                if (b.max[k] > m.max[k]) {
                    m.max[k] = b.max[k];
                    m.maxAt[k] = b.maxAt[k];
                }
            }
            if (m.steps == 0) {
                m.firstStep = b.firstStep;
                m.stepFrom = b.stepFrom;
                m.stepTo = b.stepTo;
            }
            if (b.steps > 0) m.lastStep = b.lastStep;
            m.steps += b.steps;
        }
        merged.push_back(m);
    }
    columns_.swap(merged);
    span_ *= 2;
}

void TimelinePlot::Add(const StatsRow& row) {
    const uint64_t index = frames_++;
    if (index / span_ >= kColumns) Halve();
    const size_t c = size_t(index / span_);
    const float values[kCurves] = {row.meanLuma, float(row.outputMean), row.gain, row.gamma};
    if (c == columns_.size()) {
        columns_.emplace_back();
        Column& fresh = columns_.back();
        for (int k = 0; k < kCurves; ++k) {
            fresh.min[k] = fresh.max[k] = values[k];
            fresh.minAt[k] = fresh.maxAt[k] = index;
        }
    }
    Column& column = columns_[c];
    for (int k = 0; k < kCurves; ++k) {
        if (values[k] < column.min[k]) {
            column.min[k] = values[k];
            column.minAt[k] = index;
        }
        if (values[k] > column.max[k]) {
            column.max[k] = values[k];
            column.maxAt[k] = index;
        }
    }
    maxFactor_ = std::max(maxFactor_, std::max(row.gain, row.gamma));
    if (row.step) {
        ++steps_;
        if (column.steps == 0) {
            column.firstStep = index;
            column.stepFrom = previousGamma_;
            column.stepTo = row.gamma;
        }
        column.lastStep = index;
        ++column.steps;
    }
    previousGamma_ = row.gamma;
}

TimelinePlot::Scene TimelinePlot::Draw() const {
    Scene scene;
    const double frames = double(std::max<uint64_t>(frames_, 1));
    // Frame i occupies the slot [i, i+1) of the axis; it is drawn at its middle.
    auto frameX = [frames](double frame) {
        return kLeft + (frame + 0.5) * kPlotWidth / frames;
    };
    // The right axis: in steps of 0.5 up to 4, of 1 above, and at least up to 1.5.
    const double factorStep = maxFactor_ > 4.0f ? 1.0 : 0.5;
    const double factorTop =
        std::max(1.5, std::ceil(double(maxFactor_) / factorStep - 1e-9) * factorStep);

    // Grid and axes.
    for (int luma = 0; luma <= 250; luma += 50) {
        const double y = LumaY(luma);
        if (luma > 0) scene.Line(kLeft, y, kRight, y, kGridColor);
        scene.Text(kLeft - 6, y + 4, std::to_string(luma), 1);
    }
    for (double f = 1.0; f <= factorTop + 1e-9; f += factorStep) {
        const double y = FactorY(f, factorTop);
        scene.Line(kRight, y, kRight + 4, y, kAxisColor);
        scene.Text(kRight + 7, y + 4, Num(f, 1), -1);
    }
    const uint64_t tick = FrameTickStep(frames_);
    for (uint64_t f = 0; f < frames_; f += tick) {
        const double x = frameX(double(f));
        scene.Line(x, kBottom, x, kBottom + 4, kAxisColor);
        scene.Text(x, kBottom + 17, std::to_string(f));
    }

    // Steps first, so that the curves run over them. A mark that has room
    // for it says the gamma it steps to.
    std::vector<double> markX;
    for (const Column& column : columns_)
        if (column.steps > 0) markX.push_back(frameX(double(column.firstStep)));
    size_t mark = 0;
    double labelEnd = 0.0;
    for (const Column& column : columns_) {
        if (column.steps == 0) continue;
        const double x = markX[mark++];
        scene.Line(x, kTop, x, kBottom, kStepLineColor);
        const std::string title = column.steps == 1
                                      ? "frame " + std::to_string(column.firstStep) + ": gamma " +
                                            Num(column.stepFrom, 1) + " to " + Num(column.stepTo, 1)
                                      : Plural(column.steps, "step") + ", frames " +
                                            std::to_string(column.firstStep) + " to " +
                                            std::to_string(column.lastStep);
        scene.paths.push_back(Scene::Path{{{x, kTop - 1}, {x - 4, kTop - 9}, {x + 4, kTop - 9}},
                                          kStepColor,
                                          1,
                                          false,
                                          true,
                                          title});
        const bool room =
            x - 4 > labelEnd && (mark == markX.size() || markX[mark] - x > kLabelRoom);
        if (column.steps == 1 && room) {
            scene.Text(x + 6, kTop - 2, Num(column.stepTo, 1), -1, kStepColor);
            labelEnd = x + kLabelRoom;
        }
    }
    const char* const kStepNames[3] = {"gain 3: gamma 1.4 | 1.2", "gain 2: gamma 1.2 | 1.1",
                                       "gain 1.5: gamma 1.1 | 1.0"};
    for (int i = 0; i < 3; ++i) {
        const double y = LumaY(kGammaStepLumas[i]);
        scene.Line(kLeft, y, kRight, y, kThresholdColor, 1, true);
        scene.Text(kRight - 4, y - 4, "luma " + Num(kGammaStepLumas[i], 2) + ", " + kStepNames[i],
                   1, kThresholdColor, true);
    }

    // The curves, one point per frame, or the minimum and maximum of each
    // column in the order they came.
    const Rgb colors[kCurves] = {kInputColor, kOutputColor, kGainColor, kGammaColor};
    for (int k = 0; k < kCurves; ++k) {
        Scene::Path path;
        path.color = colors[k];
        path.width = k < 2 ? 2 : 1;
        auto y = [k, factorTop](double v) {
            return k < 2 ? LumaY(v) : FactorY(v, factorTop);
        };
        for (size_t c = 0; c < columns_.size(); ++c) {
            const Column& column = columns_[c];
            // At the middle of the column's frames.
            const uint64_t first = c * span_;
            const uint64_t last = std::min<uint64_t>(first + span_, frames_) - 1;
            const double x = frameX((double(first) + double(last)) / 2.0);
            const bool minFirst = column.minAt[k] <= column.maxAt[k];
            const double a = minFirst ? column.min[k] : column.max[k];
            const double b = minFirst ? column.max[k] : column.min[k];
            path.points.push_back({x, y(a)});
            if (b != a) path.points.push_back({x, y(b)});
        }
        if (path.points.size() == 1) path.points.push_back(path.points[0]);
        if (!path.points.empty()) scene.paths.push_back(path);
    }

    // Frame, titles and legend.
    scene.Line(kLeft, kTop, kLeft, kBottom, kAxisColor);
    scene.Line(kRight, kTop, kRight, kBottom, kAxisColor);
    scene.Line(kLeft, kBottom, kRight, kBottom, kAxisColor);
    scene.Text(kWidth / 2.0, 20,
               "adaptive GTM over " + Plural(frames_, "frame") + ": " + Plural(steps_, "step") +
                   " of gamma");
    scene.Text(kLeft, kTop - 14, "mean luma", 0);
    scene.Text(kRight, kTop - 14, "gain, gamma", 0);
    scene.Text(kWidth / 2.0, kBottom + 36, "frame");
    const struct {
        const char* name;
        Rgb color;
    } legend[] = {{"input mean", kInputColor},
                  {"output mean", kOutputColor},
                  {"gain", kGainColor},
                  {"gamma", kGammaColor},
                  {"gamma step", kStepColor}};
    double x = kLeft;
    const double y = kBottom + 62;
    for (const auto& item : legend) {
        scene.Line(x, y - 4, x + 24, y - 4, item.color, 3);
        scene.Text(x + 30, y, item.name, -1);
        x += 150;
    }
    return scene;
}

std::string TimelinePlot::Svg() const {
    const Scene scene = Draw();
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " +
        std::to_string(kWidth) + " " + std::to_string(kHeight) +
        "\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    for (const Scene::Path& path : scene.paths) {
        std::string points;
        for (const Point& p : path.points) {
            if (!points.empty()) points += ' ';
            points += Num(p.x, 1) + "," + Num(p.y, 1);
        }
        const std::string color = Color(path.color);
        if (path.closed) {
            svg += "<polygon fill=\"" + color + "\" points=\"" + points + "\">";
            if (!path.title.empty()) svg += "<title>" + XmlEscape(path.title) + "</title>";
            svg += "</polygon>\n";
            continue;
        }
        svg += "<polyline fill=\"none\" stroke=\"" + color + "\" stroke-width=\"" +
               std::to_string(path.width) + "\"" +
               (path.dashed ? " stroke-dasharray=\"6 4\"" : "") + " stroke-linejoin=\"round\"" +
               " points=\"" + points + "\"/>\n";
    }
    static const char* const kAnchors[] = {"start", "middle", "end"};
    for (const Scene::Label& label : scene.labels) {
        if (label.halo) {
            // The width of the text is not known here: about 6.6 pixels a
            // character at this size.
            const double width = 6.6 * double(label.text.size()) + 4.0;
            const double left = label.x - 2.0 - (label.anchor + 1) * width / 2.0;
            svg += "<rect x=\"" + Num(left, 1) + "\" y=\"" + Num(label.y - 11.0, 1) +
                   "\" width=\"" + Num(width, 1) + "\" height=\"14\" fill=\"white\"/>\n";
        }
        svg += "<text x=\"" + Num(label.x, 1) + "\" y=\"" + Num(label.y, 1) +
               "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"" + Color(label.color) +
               "\" text-anchor=\"" + kAnchors[label.anchor + 1] + "\">" + XmlEscape(label.text) +
               "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

Image TimelinePlot::Png() const {
    const Scene scene = Draw();
    Canvas canvas(kWidth, kHeight, {255, 255, 255});
    auto round = [](double v) {
        return int32_t(std::lround(v));
    };
    for (const Scene::Path& path : scene.paths) {
        if (path.closed) {
            // The step marks: triangles pointing down, filled row by row.
            const Point& tip = path.points[0];
            const double top = path.points[1].y;
            for (int32_t y = round(top); y <= round(tip.y); ++y) {
                const double half = 4.0 * (tip.y - y) / (tip.y - top);
                canvas.FillRect(round(tip.x - half), y, round(tip.x + half), y, path.color);
            }
            continue;
        }
        for (size_t i = 1; i < path.points.size(); ++i) {
            const Point a = path.points[i - 1], b = path.points[i];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            // Dashes of 6 pixels with gaps of 4, as in the SVG form.
            const int pieces = path.dashed ? int(length / 10.0) + 1 : 1;
            for (int piece = 0; piece < pieces; ++piece) {
                const double t0 = path.dashed ? piece * 10.0 / length : 0.0;
                const double t1 = path.dashed ? std::min(1.0, (piece * 10.0 + 6.0) / length) : 1.0;
                if (t0 >= 1.0) break;
                const Point p{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
                const Point q{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
                for (int w = 0; w < path.width; ++w) {
                    // Thick lines: parallel copies, across the main direction.
                    const bool steep = std::fabs(q.y - p.y) > std::fabs(q.x - p.x);
                    const int32_t dx = steep ? w - path.width / 2 : 0;
                    const int32_t dy = steep ? 0 : w - path.width / 2;
                    canvas.Line(round(p.x) + dx, round(p.y) + dy, round(q.x) + dx, round(q.y) + dy,
                                path.color);
                }
            }
        }
    }
    for (const Scene::Label& label : scene.labels)
        DrawText(&canvas, label.x, label.y, label.text, label.anchor, label.color, label.halo);
    return canvas.image();
}

bool TimelinePlot::Encode(const std::string& path, std::vector<uint8_t>* bytes,
                          std::string* error) const {
    if (EndsWithPng(path)) return EncodePng(Png(), bytes, error);
    const std::string svg = Svg();
    bytes->assign(svg.begin(), svg.end());
    return true;
}

}  // namespace VornTool
