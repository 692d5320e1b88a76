/*
 * Reads a tone curve out of the library by mapping a plane whose first row holds each level 0 to
 * 255 at its own x, so output pixel x of that row is curve entry x. For adaptive requests the rows
 * below only steer the mean. CurveOfMapping starts from such a curve and overwrites the entries a
 * real plane can supply.
 */
#include "tonemap/curve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace VornTool {
namespace {

constexpr int32_t kSide = 256;
constexpr uint64_t kPixels = uint64_t(kSide) * kSide;
constexpr uint64_t kRampSum = 255 * 256 / 2;  // 0 + 1 + ... + 255
constexpr uint64_t kFillerPixels = kPixels - kSide;

void FillRamp(uint8_t* row) {
    for (int32_t x = 0; x < kSide; ++x) row[x] = uint8_t(x);
}

}  // namespace

Vorn::SWResult LibraryCurve(const ToneRequest& request, double mean, ToneCurve* curve,
                            double* usedMean) {
    ToneRequest ramp = request;
    // The ramp is mapped between two separate buffers, whatever the caller's request says.
    ramp.inPlace = false;
    if (request.kind != ToneKind::AdaptiveGtm) {
        std::vector<uint8_t> in(PlaneBytes(ramp.kind, kSide, 1, kSide)), out(in.size());
        FillRamp(in.data());
        const Vorn::SWResult result =
            MapPlane(ramp, in.data(), in.size(), out.data(), out.size(), kSide, 1, kSide);
        std::copy(out.begin(), out.end(), curve->begin());
        // The ramp's own mean, 32640 / 256; the mean argument plays no part on this path.
        if (usedMean != nullptr) *usedMean = 127.5;
        return result;
    }
    // Target plane sum, clamped to what the ramp row and 0..255 filler allow.
    const double wanted = std::isnan(mean) ? 0.0 : mean * double(kPixels);
    const double lowest = double(kRampSum);
    const double highest = double(kRampSum + 255 * kFillerPixels);
    // The lower clamp keeps the subtraction below from wrapping: a mean of 0 or NaN gives 32640,
    // hence filler 0.
    const uint64_t sum = uint64_t(std::llround(std::min(std::max(wanted, lowest), highest)));
    const uint64_t filler = sum - kRampSum;
    // For mean 100 the sum is 6553600 and the filler 6520960 over 65280 pixels: base 99, extra
    // 58240. At the highest sum base is 255 and extra 0, so base + 1 never exceeds a byte.
    const uint64_t base = filler / kFillerPixels;
    const uint64_t extra = filler % kFillerPixels;  // this many filler pixels get base + 1

    std::vector<uint8_t> in(PlaneBytes(ramp.kind, kSide, kSide, kSide)), out(in.size());
    FillRamp(in.data());
    for (uint64_t i = 0; i < kFillerPixels; ++i)
        in[kSide + i] = uint8_t(base + (i < extra ? 1 : 0));
    const Vorn::SWResult result =
        MapPlane(ramp, in.data(), in.size(), out.data(), out.size(), kSide, kSide, kSide);
    std::copy(out.begin(), out.begin() + kSide, curve->begin());
    if (usedMean != nullptr) *usedMean = double(sum) / double(kPixels);
    return result;
}

ToneCurve CurveOfMapping(const ToneRequest& request, const std::vector<uint8_t>& lumaIn,
                         const std::vector<uint8_t>& lumaOut) {
    uint64_t sum = 0;
    for (uint8_t v : lumaIn) sum += v;
    const double mean = lumaIn.empty() ? 0.0 : double(sum) / double(lumaIn.size());
    ToneCurve curve{};
    LibraryCurve(request, mean, &curve, nullptr);
    const size_t count = std::min(lumaIn.size(), lumaOut.size());
    // Where a level occurs more than once, its last pixel decides the entry.
    for (size_t i = 0; i < count; ++i) curve[lumaIn[i]] = lumaOut[i];
    return curve;
}

}  // namespace VornTool
