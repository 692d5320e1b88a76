// The sizes the report's charts are drawn at, which the page states
// beside them: the geometry of the charts, the preview's bound and the
// text sizes.
#ifndef VORNSWPROC_CHART_SIZES_H
#define VORNSWPROC_CHART_SIZES_H

#include <cstdint>

namespace VornTool {

// Chart geometry: 2 pixels per level.
constexpr int32_t kScale = 2;
constexpr int32_t kSpan = 255 * kScale;  // 510
constexpr int32_t kMargin = 48;
constexpr int32_t kHistHeight = 160;
constexpr int32_t kCurveSize = kSpan + 2 * kMargin;
constexpr int32_t kHistWidth = kSpan + kScale + 2 * kMargin;
constexpr int32_t kHistPictureHeight = 2 * kHistHeight + 3 * kMargin;

// The before/after picture: a row of labels over the two frames.
constexpr int32_t kPairGap = 8;
constexpr int32_t kPairHeader = 26;
constexpr int32_t kPairMinCell = 64;  // room for a label over a tiny frame

// The page's preview of the pair: at most this many pixels (a 12-megapixel
// still would otherwise put two 12-megapixel pictures in the page), shown at
// least this wide.
constexpr double kPreviewMaxPixels = 2e6;
constexpr int32_t kPreviewMinWidth = 256;

// Text sizes of the charts, in picture pixels. The page shows the charts at
// their own size from 1200 pixels wide, so no label is smaller there than
// kSmallestText; the page states it beside each chart (data-text-px).
constexpr double kTitleText = 15.0;
constexpr double kLabelText = 13.0;
constexpr double kSmallestText = 12.0;
static_assert(kLabelText >= kSmallestText && kTitleText >= kSmallestText, "labels readable");

}  // namespace VornTool

#endif  // VORNSWPROC_CHART_SIZES_H
