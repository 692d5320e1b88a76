// The timeline of a stats run, in three panels over one frame axis: input
// and output mean luma at the top, with the three mean lumas where the gamma
// steps as dashed lines; then the gain, then the gamma, each in a panel of
// its own on its own scale. A mark above the panels sits at each frame where
// the gamma stepped. Labels and the legend stay in the margins, off the data.
//
// The plot takes the rows one at a time and keeps a fixed number of columns
// whatever the length of the sequence: each column holds the minimum and
// maximum of every curve over its frames, so a spike of one frame still
// shows. Step marks sit at their frame's exact position; steps that fall
// into the same column share one mark. The picture is drawn once and written
// as SVG, PNG or PDF.
#ifndef VORNSWPROC_STATS_PLOT_H
#define VORNSWPROC_STATS_PLOT_H

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/drawing.h"
#include "tonemap/stats.h"

namespace VornTool {

class TimelinePlot {
public:
    void Add(const StatsRow& row);

    // The picture in the format its file's name asks for (PictureFormatOf).
    bool Encode(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) const;
    bool Encode(PictureFormat format, std::vector<uint8_t>* bytes, std::string* error) const;

    // The picture's size in pixels.
    static constexpr int32_t kWidth = 1100;
    static constexpr int32_t kHeight = 660;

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
        uint64_t firstStep = 0;  // frame
        float stepTo = 0.0f;     // the gamma of the first step
    };
    void Draw(Painter* painter) const;
    void Halve();

    uint64_t frames_ = 0;
    // The frame axis is labelled with the rows' frame numbers, from the
    // first row's, unless the numbering restarts (each input numbered on
    // its own): then the rows are counted from 0.
    uint64_t firstFrame_ = 0, lastFrame_ = 0;
    bool renumbered_ = false;
    uint64_t span_ = 1;
    uint64_t steps_ = 0;
    std::vector<Column> columns_;
};

}  // namespace VornTool

#endif  // VORNSWPROC_STATS_PLOT_H
