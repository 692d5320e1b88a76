// Plane walkers: turn a plane into contiguous spans for the span kernels.
#include <string.h>

#include "vornswprocess_kernels.h"

namespace Vorn {
namespace Kernels {

namespace {

// The sum's block: long enough for the prefetchers to run ahead within it.
constexpr size_t kSumBlock = size_t{64} << 10;

// Rows laid end to end form one span: fewer, longer kernel calls.
bool RowsAreContiguous(int32_t width, int32_t stride) {
    return stride == width;
}

// A span kernel reads ahead of what it writes. That changes the result only
// when the destination starts after the source and within the span, where
// the defined order writes a byte before reading it as a source pixel.
bool WritesAheadOfReads(const uint8_t* src, const uint8_t* dst, uint64_t spanLength) {
    const uintptr_t s = reinterpret_cast<uintptr_t>(src);
    const uintptr_t d = reinterpret_cast<uintptr_t>(dst);
    return d > s && d - s < spanLength;
}

// The identity's map: each row's bytes copied to the same offset by the
// set's copy (memmove, or its own streaming copy for large planes). A span
// copy is exact wherever a span kernel is (see MapPlane).
void CopySpans(const KernelSet& kernels, const MapPlan& plan, const uint8_t* src, uint8_t* dst,
               int32_t width, int32_t height, int32_t stride, bool contiguous,
               uint64_t spanLength) {
    if (contiguous) {
        kernels.copySpan(src, dst, static_cast<size_t>(spanLength), plan);
        return;
    }
    for (int32_t r = 0; r < height; ++r) {
        const int64_t offset = static_cast<int64_t>(r) * stride;
        kernels.copySpan(src + offset, dst + offset, static_cast<size_t>(width), plan);
    }
}

}  // namespace

// The sum runs from the end of the plane to its start, in blocks, so that
// the map, which runs from the start, finds the part of the plane the sum
// read last still in the cache, rather than the part it needs last. The sum
// is exact in any order.
uint64_t SumPlane(const uint8_t* buffer, int32_t width, int32_t height, int32_t stride) {
    if (width < 1 || height < 1) return 0;
    const SumSpanFn sumSpan = ActiveKernels().sumSpan;
    uint64_t sum = 0;
    if (RowsAreContiguous(width, stride)) {
        size_t end = static_cast<size_t>(width) * static_cast<size_t>(height);
        while (end > 0) {
            const size_t start = end > kSumBlock ? end - kSumBlock : 0;
            sum += sumSpan(buffer + start, end - start);
            end = start;
        }
        return sum;
    }
    for (int32_t r = height - 1; r >= 0; --r)
        sum += sumSpan(buffer + static_cast<int64_t>(r) * stride, static_cast<size_t>(width));
    return sum;
}

void MapPlane(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride,
              const uint8_t* table) {
    if (width < 1 || height < 1) return;
    const KernelSet& kernels = ActiveKernels();
    // Prepared once for the whole plane, in automatic storage.
    MapPlan plan;
    const uint64_t planeBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    PrepareMap(kernels, table, planeBytes, src == dst, &plan);
    plan.planeBytes = planeBytes;
    // Writing each byte its own value changes nothing, however the rows
    // overlap: in place, the identity writes no byte at all.
    if (plan.kind == MapKind::Identity && src == dst) return;
    const bool contiguous = RowsAreContiguous(width, stride);
    const uint64_t spanLength = contiguous
                                    ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height)
                                    : static_cast<uint64_t>(width);
    if (WritesAheadOfReads(src, dst, spanLength)) {
        ReferenceMapPlane(src, dst, width, height, stride, table);
        return;
    }
    if (plan.kind == MapKind::Identity) {
        CopySpans(kernels, plan, src, dst, width, height, stride, contiguous, spanLength);
        return;
    }
    const MapPlannedFn map = MapperOf(kernels, plan);
    if (contiguous) {
        map(src, dst, static_cast<size_t>(spanLength), plan);
        return;
    }
    // Rows in ascending order: with overlapping rows, a row reads what the
    // rows before it wrote, exactly as in the pixel-by-pixel order. Within a
    // row, a destination that starts before the source (or at it) is only
    // ever written behind the kernel's reads.
    for (int32_t r = 0; r < height; ++r) {
        const int64_t offset = static_cast<int64_t>(r) * stride;
        map(src + offset, dst + offset, static_cast<size_t>(width), plan);
    }
}

void CopyPlane(const uint8_t* src, uint8_t* dst, int32_t height, int32_t stride) {
    if (height < 1 || src == dst) return;
    const uint64_t rowPitch = stride < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(stride))
                                         : static_cast<uint64_t>(stride);
    const uint64_t length = static_cast<uint64_t>(height) * rowPitch;
    // With a negative stride the last row lies lowest in memory.
    const int64_t lowestRow = stride < 0 ? static_cast<int64_t>(height - 1) * stride : 0;
    // memmove: planes that overlap without being the same get a defined copy.
    memmove(dst + lowestRow, src + lowestRow, static_cast<size_t>(length));
}

}  // namespace Kernels
}  // namespace Vorn
