#include "pictures/stats_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace VornTool {
namespace {

// Geometry. The luma panel sits above the gain panel, which sits above the
// gamma panel; all three span the frame axis from kLeft to kRight.
constexpr double kLeft = 70.0;
constexpr double kPlotWidth = TimelinePlot::kColumns;
constexpr double kRight = kLeft + kPlotWidth;
constexpr double kLumaTop = 56.0;
constexpr double kLumaHeight = 240.0;
constexpr double kLumaBottom = kLumaTop + kLumaHeight;
constexpr double kPanelGap = 22.0;
constexpr double kFactorHeight = 120.0;
constexpr double kGainTop = kLumaBottom + kPanelGap;
constexpr double kGainBottom = kGainTop + kFactorHeight;
constexpr double kGammaTop = kGainBottom + kPanelGap;
constexpr double kGammaBottom = kGammaTop + kFactorHeight;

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

// The axis of a factor's panel (gain, gamma): ticks from `low` to `high`
// in `step`s over the panel's height, whose bottom edge is at `panelBottom`.
struct FactorAxis {
    double low = 0.0, high = 1.0, step = 0.5;
    double panelBottom = kGainBottom;
    double Y(double value) const {
        return panelBottom - kFactorHeight * (value - low) / (high - low);
    }
};

// Ticks of 1, 2 or 5 times a power of ten, at most six intervals, around
// [lo, hi] widened by a margin so that no value lies on the panel's edge.
FactorAxis MakeFactorAxis(double lo, double hi, double least, double panelBottom) {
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
    axis.panelBottom = panelBottom;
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
    if (index == 0) firstFrame_ = row.frame;
    if (index > 0 && row.frame != lastFrame_ + 1) renumbered_ = true;
    lastFrame_ = row.frame;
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
    // Gain and gamma each in a panel of its own, on its own scale.
    const FactorAxis gainAxis = MakeFactorAxis(lo[2], hi[2], 0.25, kGainBottom);
    const FactorAxis gammaAxis = MakeFactorAxis(lo[3], hi[3], 0.05, kGammaBottom);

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

    // The gain and gamma panels' axes on the left, each in its colour, with
    // a light grid at their ticks.
    const struct {
        const FactorAxis* axis;
        const char* name;
        Rgb color;
    } axes[2] = {{&gainAxis, "gain", kGainColor}, {&gammaAxis, "gamma", kGammaColor}};
    for (const auto& a : axes) {
        const int decimals = DecimalsOf(a.axis->step);
        const int ticks = int(std::lround((a.axis->high - a.axis->low) / a.axis->step));
        for (int t = 0; t <= ticks; ++t) {
            const double value = a.axis->low + t * a.axis->step;
            const double y = a.axis->Y(value);
            if (t > 0) p->Line(kLeft, y, kRight, y, kGridColor);
            p->Line(kLeft, y, kLeft - 4, y, a.color);
            p->Text(kLeft - 7, y + 4, FixedPoint(value, decimals), Painter::End, a.color);
        }
        p->Text(20, a.axis->panelBottom - kFactorHeight / 2.0, a.name, Painter::Middle, a.color,
                12.0, true);
    }

    const uint64_t tick = FrameTickStep(frames_);
    const uint64_t offset = renumbered_ ? 0 : firstFrame_;
    for (uint64_t f = (offset + tick - 1) / tick * tick; f - offset < frames_; f += tick) {
        const double x = frameX(double(f - offset));
        for (double bottom : {kLumaBottom, kGainBottom, kGammaBottom})
            p->Line(x, bottom, x, bottom + 4, kAxisColor);
        p->Text(x, kGammaBottom + 17, std::to_string(f));
    }
    p->Text((kLeft + kRight) / 2.0, kGammaBottom + 36, "frame");

    // Steps first, so that the curves run over them. A mark that has room
    // for it says the gamma it steps to.
    std::vector<double> markX;
    for (const Column& column : columns_)
        if (column.steps > 0) markX.push_back(frameX(double(column.firstStep)));
    std::vector<std::pair<Point, Point>> stepLines;
    std::vector<std::vector<Point>> marks;
    for (double x : markX) {
        stepLines.push_back({{x, kLumaTop}, {x, kLumaBottom}});
        stepLines.push_back({{x, kGainTop}, {x, kGainBottom}});
        stepLines.push_back({{x, kGammaTop}, {x, kGammaBottom}});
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
        p->Polyline(points, colors[k], 2.0);
    }

    // Frames of the panels, title and legend.
    for (double top : {kLumaTop, kGainTop, kGammaTop}) {
        const double bottom = top + (top == kLumaTop ? kLumaHeight : kFactorHeight);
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
    const double y = kGammaBottom + 62;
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
