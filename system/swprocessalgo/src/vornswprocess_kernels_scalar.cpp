// Scalar reference kernels.
#include <string.h>

#include "vornswprocess_kernels.h"
#include "vornswprocess_tonetable_kernel.h"

namespace Vorn {
namespace Kernels {

uint64_t SumSpanScalar(const uint8_t* src, size_t count) {
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += src[i];
    return sum;
}

void MapSpanScalar(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table) {
    for (size_t i = 0; i < count; ++i) dst[i] = table[src[i]];
}

uint64_t ReferenceSumPlane(const uint8_t* buffer, int32_t width, int32_t height, int32_t stride) {
    if (width < 1 || height < 1) return 0;
    uint64_t sum = 0;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = buffer + static_cast<int64_t>(r) * stride;
        for (int32_t c = 0; c < width; ++c) sum += row[c];
    }
    return sum;
}

void ReferenceMapPlane(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                       int32_t stride, const uint8_t* table) {
    if (width < 1 || height < 1) return;
    for (int32_t r = 0; r < height; ++r) {
        const int64_t offset = static_cast<int64_t>(r) * stride;
        for (int32_t c = 0; c < width; ++c) dst[offset + c] = table[src[offset + c]];
    }
}

namespace {

// The plain loop gains nothing from the tail: a lookup costs what a compare does.
void MapPlannedScalar(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    MapSpanScalar(src, dst, count, plan.table);
}

// min(255, (x * M) >> 16): plain arithmetic the compiler may vectorise for
// the baseline, where the lookups stay one load per pixel.
void MapRampScalar(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    const uint32_t multiplier = plan.rampMultiplier;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t value = (static_cast<uint32_t>(src[i]) * multiplier) >> 16;
        dst[i] = static_cast<uint8_t>(value < 255 ? value : 255);
    }
}

}  // namespace

void CopySpanScalar(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan&) {
    memmove(dst, src, count);
}

namespace {

// Built for the baseline: the vector types become pairs of SSE2 or NEON
// operations, or plain ones elsewhere.
bool ToneEntriesScalar(float baseGain, float exponent, float gain, uint8_t* table,
                       int32_t* undecided) {
    return ToneEntriesVector(baseGain, exponent, gain, table, undecided);
}

constexpr KernelSet kScalar = {"scalar",      SumSpanScalar,     PrepareMapCommon, MapPlannedScalar,
                               MapRampScalar, ToneEntriesScalar, CopySpanScalar,   nullptr};

}  // namespace

const KernelSet& ScalarKernels() {
    return kScalar;
}

}  // namespace Kernels
}  // namespace Vorn
