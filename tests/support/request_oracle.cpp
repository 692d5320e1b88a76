/*
 * Replays a request on plain memory to predict its result code and output bytes. Process checks
 * the request record, then hands the parameters to a GTM or an LTM path. The GTM path builds a
 * 256-entry table and maps pixels through it, while the LTM path copies rows unchanged. A request
 * answered with kInvalidArg writes nothing, but kFailed still comes with a written plane.
 */
#include "request_oracle.h"

#include <math.h>
#include <string.h>

namespace VornOracle {

namespace {

constexpr int32_t kSuccess = 0;
constexpr int32_t kFailed = 1;
constexpr int32_t kInvalidArg = 4;
constexpr uint32_t kParamSize = 208;

// Low byte of the truncation toward zero to a signed 32-bit value, where
// everything below that range counts as its smallest value. `s` is at most
// 255 and never NaN (it comes out of fminf with 255).
uint8_t Entry(float s) {
    int32_t whole;
    // Casting a float outside the int32_t range is undefined, so such values, minus infinity
    // included, are caught first and end as entry 0.
    if (s < -2147483648.0f)
        whole = INT32_MIN;
    else
        whole = static_cast<int32_t>(s);
    return static_cast<uint8_t>(static_cast<uint32_t>(whole));
}

// Pixel by pixel in the defined order; a row may overlap the rows before it.
void MapPlane(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride,
              const uint8_t* table) {
    // ProcessGtm rejects only zero sizes, so a negative width or height gets here and leaves the
    // plane untouched.
    if (width < 1 || height < 1) return;
    for (int64_t r = 0; r < height; ++r)
        for (int64_t c = 0; c < width; ++c) dst[r * stride + c] = table[src[r * stride + c]];
}

uint64_t Magnitude(int32_t v) {
    // Widened before negation, because the magnitude of INT32_MIN does not fit in 32 bits.
    return v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
}

int32_t ProcessGtm(const Vorn::SWProcGTMParams* p) {
    if (p == nullptr || p->input.buffer == nullptr || p->input.width == 0 || p->input.stride == 0 ||
        p->input.height == 0)
        return kInvalidArg;
    if (p->inPlace == 0 && p->output.buffer == nullptr) return kInvalidArg;

    uint8_t table[256];
    int32_t result;
    const int32_t w = p->input.width;
    const int32_t h = p->input.height;
    const int32_t stride = p->input.stride;
    // Only the exact value 1 selects a flavour, and adaptive wins when both flags are 1.
    if (p->adaptive == 1) {
        // The sum is taken before any pixel is written, so an in-place run still measures the
        // original plane.
        AdaptiveTable(PlaneSum(p->input.buffer, w, h, stride), w, h, table);
        result = kSuccess;
    } else if (p->fixed == 1) {
        FixedTable(p->gamma, p->gain, table);
        result = FixedResult(p->gamma);
    } else {
        return kInvalidArg;
    }
    // Any nonzero inPlace redirects the writes to the input; the input's geometry governs both
    // planes.
    uint8_t* dst = p->inPlace != 0 ? p->input.buffer : p->output.buffer;
    MapPlane(p->input.buffer, dst, w, h, stride, table);
    return result;
}

int32_t ProcessLtm(const Vorn::SWProcLTMParams* p) {
    if (p == nullptr || p->input.buffer == nullptr || p->input.width == 0 || p->input.stride == 0 ||
        p->input.height == 0)
        return kInvalidArg;
    // Ordered comparisons: a NaN passes, -0.0 and -inf fail.
    if (p->contrastFactor <= 0.0f || p->normalizedGrayPoint <= 0.0f || p->clipLimit <= 0.0f)
        return kInvalidArg;
    if (p->gridX < 1 || p->gridY < 1) return kInvalidArg;
    if (p->inPlace == 0 && p->output.buffer == nullptr) return kInvalidArg;
    if (p->inPlace == 0) {
        const Footprint f = LtmFootprint(p->input.height, p->input.stride);
        // The planes may overlap partly, hence memmove. With a negative stride f.low is negative
        // and the copy starts below both buffer pointers.
        if (f.length != 0 && p->output.buffer != p->input.buffer)
            memmove(p->output.buffer + f.low, p->input.buffer + f.low, f.length);
    }
    return kSuccess;
}

}  // namespace

void AdaptiveTable(uint64_t planeSum, int32_t width, int32_t height, uint8_t* table) {
    const int64_t count = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    const float mean = static_cast<float>(planeSum) / static_cast<float>(count);
    // A mean below 1 counts as 1, which keeps the division finite for a black plane. A mean of 40
    // gives gain 2.5 and gamma 1.2, and entries from 102 up saturate at 255.
    const float luma = mean < 1.0f ? 1.0f : mean;
    float gain = 100.0f / luma;
    gain = gain < 1.0f ? 1.0f : gain;
    gain = gain > 10.0f ? 10.0f : gain;
    float gamma = 1.0f;
    if (gain > 3.0f)
        gamma = 1.4f;
    else if (gain > 2.0f)
        gamma = 1.2f;
    else if (gain > 1.5f)
        gamma = 1.1f;
    const float exponent = 1.0f / gamma;
    for (int x = 0; x < 256; ++x) {
        const float product = gain * static_cast<float>(x);
        const float base = product / 255.0f;
        const float power = powf(base, exponent);
        const float scaled = power * 255.0f;
        table[x] = Entry(fminf(scaled, 255.0f));
    }
}

int32_t FixedResult(float gamma) {
    return gamma <= 0.0f ? kFailed : kSuccess;
}

void FixedTable(float gamma, float gain, uint8_t* table) {
    // A gamma of zero or less falls back to a linear table, which is still applied although
    // FixedResult reports failure.
    const float exponent = gamma <= 0.0f ? 1.0f : 1.0f / gamma;
    for (int x = 0; x < 256; ++x) {
        const float base = static_cast<float>(x) / 255.0f;
        const float power = powf(base, exponent);
        const float gained = gain * power;
        const float scaled = gained * 255.0f;
        // Only the top is clamped: gain -1 at x = 255 gives -255, which Entry wraps to 1.
        table[x] = Entry(fminf(scaled, 255.0f));
    }
}

uint64_t PlaneSum(const uint8_t* buffer, int32_t width, int32_t height, int32_t stride) {
    if (width < 1 || height < 1) return 0;
    uint64_t sum = 0;
    for (int64_t r = 0; r < height; ++r)
        for (int64_t c = 0; c < width; ++c) sum += buffer[r * stride + c];
    return sum;
}

Footprint GtmFootprint(int32_t width, int32_t height, int32_t stride) {
    if (width < 1 || height < 1) return {0, 0};
    // Width 4, height 3 and stride -8 put the last row at -16, so the span is low -16, length 20.
    const int64_t lastRow = static_cast<int64_t>(height - 1) * stride;
    const int64_t low = lastRow < 0 ? lastRow : 0;
    const int64_t high = (lastRow < 0 ? 0 : lastRow) + width;
    return {low, static_cast<uint64_t>(high - low)};
}

Footprint LtmFootprint(int32_t height, int32_t stride) {
    if (height < 1) return {0, 0};
    // The same plane gives low -16 but length 24 here, since the gap after each row is copied too.
    const int64_t low = stride < 0 ? static_cast<int64_t>(height - 1) * stride : 0;
    return {low, static_cast<uint64_t>(height) * Magnitude(stride)};
}

int32_t Process(const Vorn::SWAlgoRequest* request) {
    if (request == nullptr || request->params == nullptr || request->paramSize == 0)
        return kInvalidArg;
    const uint32_t type = static_cast<uint32_t>(request->algoType);
    if (type != 0 && type != 1) return kInvalidArg;
    // The size must match before params is cast to either record type.
    if (request->paramSize != kParamSize) return kInvalidArg;
    if (type == 1) return ProcessLtm(static_cast<const Vorn::SWProcLTMParams*>(request->params));
    return ProcessGtm(static_cast<const Vorn::SWProcGTMParams*>(request->params));
}

}  // namespace VornOracle
