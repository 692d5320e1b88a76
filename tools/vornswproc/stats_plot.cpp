#include "stats_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace VornTool {
namespace {

// Geometry. The luma panel sits above the factor panel; both span the
// frame axis from kLeft to kRight.
constexpr double kLeft = 70.0;
constexpr double kPlotWidth = TimelinePlot::kColumns;
constexpr double kRight = kLeft + kPlotWidth;
constexpr double kLumaTop = 56.0;
constexpr double kLumaHeight = 240.0;
constexpr double kLumaBottom = kLumaTop + kLumaHeight;
constexpr double kFactorTop = kLumaBottom + 22.0;
constexpr double kFactorHeight = 170.0;
constexpr double kFactorBottom = kFactorTop + kFactorHeight;

// Pixels a step mark's label needs to its right.
constexpr double kLabelRoom = 28.0;
// Least distance between the baselines of the step levels' labels.
constexpr double kLevelLabelGap = 13.0;

constexpr Rgb kInputColor{31, 95, 191};
constexpr Rgb kOutputColor{217, 130, 43};
constexpr Rgb kGainColor{42, 157, 75};
constexpr Rgb kGammaColor{142, 68, 173};
constexpr Rgb kStepColor{192, 57, 43};
constexpr Rgb kStepLineColor{246, 196, 190};
constexpr Rgb kGridColor{232, 232, 232};
constexpr Rgb kAxisColor{60, 60, 60};
constexpr Rgb kLevelColor{120, 120, 120};
constexpr Rgb kTextColor{30, 30, 30};

double LumaY(double luma) {
    return kLumaBottom - kLumaHeight * luma / 255.0;
}

// An axis of the factor panel: ticks from `low` to `high` in `step`s, drawn
// over the part of the panel from `bottom` to `top` (fractions of its
// height), so that gain and gamma, even when equal, lie apart.
struct FactorAxis {
    double low = 0.0, high = 1.0, step = 0.5;
    double bottom = 0.0, top = 1.0;
    double Y(double value) const {
        const double fraction = bottom + (top - bottom) * (value - low) / (high - low);
        return kFactorBottom - kFactorHeight * fraction;
    }
};

// Ticks of 1, 2 or 5 times a power of ten, at most six intervals, around
// [lo, hi] widened by a margin so that no value lies on the panel's edge.
FactorAxis MakeFactorAxis(double lo, double hi, double least, double bottom, double top) {
    const double margin = std::max(0.08 * (hi - lo), least);
    lo -= margin;
    hi += margin;
    double step = std::pow(10.0, std::floor(std::log10(hi - lo)) - 1.0);
    for (int i = 0; (hi - lo) / step > 6.0 && i < 30; ++i) {
        const double m = std::round(step / std::pow(10.0, std::floor(std::log10(step))));
        step *= m == 2.0 ? 2.5 : 2.0;  // 1, 2, 5, 10, 20, 50, ...
    }
    FactorAxis axis;
    axis.step = step;
    axis.low = std::floor(lo / step + 1e-9) * step;
    axis.high = std::ceil(hi / step - 1e-9) * step;
    axis.bottom = bottom;
    axis.top = top;
    return axis;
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

// Decimals enough for the ticks of `step`.
int DecimalsOf(double step) {
    int decimals = 0;
    while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) -
                                     std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    return decimals;
}

// The curves' points to a quarter of a pixel: finer than the eye, and short
// numbers in an SVG of thousands of them.
double Quarter(double v) {
    return std::round(v * 4.0) / 4.0;
}

std::string Plural(uint64_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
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
                m.stepTo = b.stepTo;
            }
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
    if (row.step) {
        ++steps_;
        if (column.steps == 0) {
            column.firstStep = index;
            column.stepTo = row.gamma;
        }
        ++column.steps;
    }
}

void TimelinePlot::Draw(Painter* p) const {
    const double frames = double(std::max<uint64_t>(frames_, 1));
    // Frame i occupies the slot [i, i+1) of the axis; it is drawn at its middle.
    auto frameX = [frames](double frame) {
        return kLeft + (frame + 0.5) * kPlotWidth / frames;
    };

    // The ranges of gain and gamma.
    double lo[kCurves], hi[kCurves];
    for (int k = 0; k < kCurves; ++k) {
        lo[k] = columns_.empty() ? 1.0 : columns_[0].min[k];
        hi[k] = lo[k];
        for (const Column& column : columns_) {
            lo[k] = std::min(lo[k], double(column.min[k]));
            hi[k] = std::max(hi[k], double(column.max[k]));
        }
    }
    // Gain in the upper part of the panel, gamma in the lower one.
    const FactorAxis gainAxis = MakeFactorAxis(lo[2], hi[2], 0.25, 0.42, 0.97);
    const FactorAxis gammaAxis = MakeFactorAxis(lo[3], hi[3], 0.05, 0.03, 0.58);

    // Grid and axes of the luma panel; the step levels' labels in the right
    // margin, pushed apart where the levels lie close.
    for (int luma = 0; luma <= 250; luma += 50) {
        const double y = LumaY(luma);
        if (luma > 0) p->Line(kLeft, y, kRight, y, kGridColor);
        p->Text(kLeft - 6, y + 4, std::to_string(luma), Painter::End);
    }
    p->Text(20, (kLumaTop + kLumaBottom) / 2.0, "mean luma", Painter::Middle, kTextColor, 12.0,
            true);
    const char* const kLevelNames[3] = {"gamma 1.4 | 1.2", "gamma 1.2 | 1.1", "gamma 1.1 | 1.0"};
    double labelY[3];
    for (int i = 0; i < 3; ++i) labelY[i] = LumaY(kGammaStepLumas[i]) + 4.0;
    for (int i = 1; i < 3; ++i) labelY[i] = std::min(labelY[i], labelY[i - 1] - kLevelLabelGap);
    for (int i = 0; i < 3; ++i) {
        const double y = LumaY(kGammaStepLumas[i]);
        p->Line(kLeft, y, kRight, y, kLevelColor, 1.0, true);
        p->Text(kRight + 8, labelY[i], FixedPoint(kGammaStepLumas[i], 1) + ": " + kLevelNames[i],
                Painter::Start, kLevelColor, 11.0);
    }

    // Axes of the factor panel: gain on the left, gamma on the right, each
    // in its colour.
    const struct {
        const FactorAxis* axis;
        double x, tick;
        Painter::Anchor anchor;
        Rgb color;
    } axes[2] = {{&gainAxis, kLeft, -4.0, Painter::End, kGainColor},
                 {&gammaAxis, kRight, 4.0, Painter::Start, kGammaColor}};
    for (const auto& a : axes) {
        const int decimals = DecimalsOf(a.axis->step);
        const int ticks = int(std::lround((a.axis->high - a.axis->low) / a.axis->step));
        for (int t = 0; t <= ticks; ++t) {
            const double value = a.axis->low + t * a.axis->step;
            const double y = a.axis->Y(value);
            p->Line(a.x, y, a.x + a.tick, y, a.color);
            p->Text(a.x + 1.75 * a.tick, y + 4, FixedPoint(value, decimals), a.anchor, a.color);
        }
    }
    const double factorMiddle = (kFactorTop + kFactorBottom) / 2.0;
    p->Text(20, factorMiddle, "gain", Painter::Middle, kGainColor, 12.0, true);
    p->Text(kRight + 62, factorMiddle, "gamma", Painter::Middle, kGammaColor, 12.0, true);

    const uint64_t tick = FrameTickStep(frames_);
    for (uint64_t f = 0; f < frames_; f += tick) {
        const double x = frameX(double(f));
        p->Line(x, kLumaBottom, x, kLumaBottom + 4, kAxisColor);
        p->Line(x, kFactorBottom, x, kFactorBottom + 4, kAxisColor);
        p->Text(x, kFactorBottom + 17, std::to_string(f));
    }
    p->Text((kLeft + kRight) / 2.0, kFactorBottom + 36, "frame");

    // Steps first, so that the curves run over them. A mark that has room
    // for it says the gamma it steps to.
    std::vector<double> markX;
    for (const Column& column : columns_)
        if (column.steps > 0) markX.push_back(frameX(double(column.firstStep)));
    std::vector<std::pair<Point, Point>> stepLines;
    std::vector<std::vector<Point>> marks;
    for (double x : markX) {
        stepLines.push_back({{x, kLumaTop}, {x, kLumaBottom}});
        stepLines.push_back({{x, kFactorTop}, {x, kFactorBottom}});
        marks.push_back({{x, kLumaTop - 1}, {x - 4, kLumaTop - 9}, {x + 4, kLumaTop - 9}});
    }
    p->Lines(stepLines, kStepLineColor);
    p->FillPolygons(marks, kStepColor);
    size_t mark = 0;
    double labelEnd = 0.0;
    for (const Column& column : columns_) {
        if (column.steps == 0) continue;
        const double x = markX[mark++];
        const bool room =
            x - 4 > labelEnd && (mark == markX.size() || markX[mark] - x > kLabelRoom);
        if (column.steps == 1 && room) {
            p->Text(x + 6, kLumaTop - 2, FixedPoint(column.stepTo, 1), Painter::Start, kStepColor,
                    11.0);
            labelEnd = x + kLabelRoom;
        }
    }

    // The curves, one point per frame, or the minimum and maximum of each
    // column in the order they came.
    const Rgb colors[kCurves] = {kInputColor, kOutputColor, kGainColor, kGammaColor};
    for (int k = 0; k < kCurves; ++k) {
        auto y = [k, &gainAxis, &gammaAxis](double v) {
            return k < 2 ? LumaY(v) : k == 2 ? gainAxis.Y(v) : gammaAxis.Y(v);
        };
        std::vector<Point> points;
        for (size_t c = 0; c < columns_.size(); ++c) {
            const Column& column = columns_[c];
            // At the middle of the column's frames.
            const uint64_t first = c * span_;
            const uint64_t last = std::min<uint64_t>(first + span_, frames_) - 1;
            const double x = frameX((double(first) + double(last)) / 2.0);
            const bool minFirst = column.minAt[k] <= column.maxAt[k];
            const double a = minFirst ? column.min[k] : column.max[k];
            const double b = minFirst ? column.max[k] : column.min[k];
            points.push_back({Quarter(x), Quarter(y(a))});
            if (b != a) points.push_back({Quarter(x), Quarter(y(b))});
        }
        // A single frame: a short stroke, so that it shows.
        if (points.size() == 1) {
            points.insert(points.begin(), {points[0].x - 3, points[0].y});
            points[1].x += 3;
        }
        p->Polyline(points, colors[k], k < 2 ? 2.0 : 1.5);
    }

    // Frames of the panels, title and legend.
    for (double top : {kLumaTop, kFactorTop}) {
        const double bottom = top == kLumaTop ? kLumaBottom : kFactorBottom;
        p->Line(kLeft, top, kLeft, bottom, kAxisColor);
        p->Line(kRight, top, kRight, bottom, kAxisColor);
        p->Line(kLeft, bottom, kRight, bottom, kAxisColor);
    }
    p->Text(kWidth / 2.0, 22,
            "adaptive GTM over " + Plural(frames_, "frame") + ": " + Plural(steps_, "step") +
                " of gamma",
            Painter::Middle, kTextColor, 13.0);
    const struct {
        const char* name;
        Rgb color;
        bool dashed;
    } legend[] = {{"input mean", kInputColor, false},
                  {"output mean", kOutputColor, false},
                  {"gain", kGainColor, false},
                  {"gamma", kGammaColor, false},
                  {"gamma step", kStepColor, false},
                  {"mean luma where gamma steps (gamma below | above)", kLevelColor, true}};
    double x = kLeft;
    const double y = kFactorBottom + 62;
    for (const auto& item : legend) {
        p->Line(x, y - 4, x + 24, y - 4, item.color, item.dashed ? 1.0 : 3.0, item.dashed);
        p->Text(x + 30, y, item.name, Painter::Start);
        x += 30 + p->TextWidth(item.name) + 24;
    }
}

bool TimelinePlot::Encode(PictureFormat format, std::vector<uint8_t>* bytes,
                          std::string* error) const {
    return Render([this](Painter* p) { Draw(p); }, kWidth, kHeight, format, bytes, error);
}

bool TimelinePlot::Encode(const std::string& path, std::vector<uint8_t>* bytes,
                          std::string* error) const {
    return Encode(PictureFormatOf(path), bytes, error);
}

}  // namespace VornTool
