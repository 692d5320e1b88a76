// The 256-entry tone curve of a GTM request, read back from the library by
// mapping a ramp: the tool has no tone-mapping arithmetic of its own.
#ifndef VORNSWPROC_CURVE_H
#define VORNSWPROC_CURVE_H

#include <array>
#include <cstdint>
#include <vector>

#include "tonemap/tone_request.h"

namespace VornTool {

using ToneCurve = std::array<uint8_t, 256>;

// Fixed GTM: a 256x1 ramp plane (0..255) mapped by the library; its output
// row is the curve.
//
// Adaptive GTM: the library derives its curve from the plane's mean, so the
// plane is 256x256 (65536 pixels, a power of two, so the library's mean of
// the plane is exact): row 0 the ramp, rows 1..255 filler whose sum gives the
// requested mean. Means the ramp row makes unreachable (below 32640/65536 or
// above 255 - 32640/65536) are moved to the nearest reachable one.
// *usedMean receives the mean of the plane actually mapped.
constexpr double kLowestCurveMean = 32640.0 / 65536.0;
constexpr double kHighestCurveMean = 255.0 - 32640.0 / 65536.0;

Vorn::SWResult LibraryCurve(const ToneRequest& request, double mean, ToneCurve* curve,
                            double* usedMean);

// The curve a request applied to a plane: the levels present in the plane
// as the library mapped them, the others from LibraryCurve for the plane's
// mean. (The library rounds a large plane's mean in its own way; the levels
// that matter come from the mapping itself.)
ToneCurve CurveOfMapping(const ToneRequest& request, const std::vector<uint8_t>& lumaIn,
                         const std::vector<uint8_t>& lumaOut);

}  // namespace VornTool

#endif  // VORNSWPROC_CURVE_H
