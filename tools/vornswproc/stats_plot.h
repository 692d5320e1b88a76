// The timeline of a stats run: input and output mean luma on the left axis,
// gain and gamma on the right, the three mean lumas where the gamma steps as
// horizontal lines, and a mark at each frame where it did step.
//
// The plot takes the rows one at a time and keeps a fixed number of columns
// whatever the length of the sequence: each column holds the minimum and
// maximum of every curve over its frames, so a spike of one frame still
// shows. Step marks sit at their frame's exact position; steps that fall
// into the same column share one mark, which says how many it stands for. The picture is drawn once
// as a list of shapes and written as SVG, or rasterised into a PNG with the same geometry.
#ifndef VORNSWPROC_STATS_PLOT_H
#define VORNSWPROC_STATS_PLOT_H

#include <cstdint>
#include <string>
#include <vector>

#include "image_io.h"
#include "stats.h"

namespace VornTool {

class TimelinePlot {
public:
    void Add(const StatsRow& row);

    std::string Svg() const;
    Image Png() const;
    // The file's bytes: SVG, or PNG when its name ends in .png (in any case).
    bool Encode(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) const;

    // Most columns of pixels the curves are drawn with.
    static constexpr uint32_t kColumns = 860;

private:
    static constexpr int kCurves = 4;  // input mean, output mean, gain, gamma
    // `span_` consecutive frames. When the frames outgrow the columns, each
    // pair of neighbours merges and the span doubles, so the length of the
    // sequence need not be known in advance.
    struct Column {
        float min[kCurves], max[kCurves];
        uint64_t minAt[kCurves], maxAt[kCurves];  // frames, to draw the two in their order
        uint64_t steps = 0;
        uint64_t firstStep = 0, lastStep = 0;  // frames
        float stepFrom = 0.0f, stepTo = 0.0f;  // gamma around the first step
    };
    struct Scene;
    Scene Draw() const;
    void Halve();

    uint64_t frames_ = 0;
    uint64_t span_ = 1;
    uint64_t steps_ = 0;
    std::vector<Column> columns_;
    float maxFactor_ = 1.0f;  // the largest gain or gamma
    float previousGamma_ = 0.0f;
};

}  // namespace VornTool

#endif  // VORNSWPROC_STATS_PLOT_H
