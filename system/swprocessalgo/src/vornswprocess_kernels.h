// Pixel kernels of the operators: the plane sum, the table application and
// the pass-through copy.
//
// Each step has a plain scalar reference that follows the operators' exact
// access order. The plane walkers below split a plane into contiguous spans
// and run the chosen span kernel on each; they fall back to the reference
// wherever a span kernel's access order could change a result.
#ifndef VORN_SWPROCESS_KERNELS_H
#define VORN_SWPROCESS_KERNELS_H

#include <stddef.h>
#include <stdint.h>

namespace Vorn {
namespace Kernels {

// Sum of `count` bytes. The sum is exact, so a kernel may add in any order.
using SumSpanFn = uint64_t (*)(const uint8_t* src, size_t count);
// dst[i] = table[src[i]] for i ascending. Called only with dst == src or with
// spans whose order of access cannot change the result (see MapPlane).
using MapSpanFn = void (*)(const uint8_t* src, uint8_t* dst, size_t count,
                           const uint8_t* table);

struct KernelSet {
    const char* name;
    SumSpanFn sumSpan;
    MapSpanFn mapSpan;
};

// ---- References: the operators' defined order, pixel by pixel ---------------

uint64_t SumSpanScalar(const uint8_t* src, size_t count);
void MapSpanScalar(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table);

// Sum of every pixel; 0 when width or height is below 1.
uint64_t ReferenceSumPlane(const uint8_t* buffer, int32_t width, int32_t height, int32_t stride);
// Rows ascending, columns ascending: read src, write table[value] to dst at
// the same offset. Nothing when width or height is below 1.
void ReferenceMapPlane(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                       int32_t stride, const uint8_t* table);

const KernelSet& ScalarKernels();

// ---- Dispatch ---------------------------------------------------------------

// The kernel set for this CPU, chosen on first use.
const KernelSet& ActiveKernels();

// ---- Plane walkers used by the operators -------------------------------------

uint64_t SumPlane(const uint8_t* buffer, int32_t width, int32_t height, int32_t stride);
void MapPlane(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride,
              const uint8_t* table);
// Copies the whole rows of a plane, gap bytes included: height x |stride|
// bytes, which with a negative stride begin (height - 1) x |stride| bytes
// before the buffer. Nothing when height is below 1 or src == dst.
void CopyPlane(const uint8_t* src, uint8_t* dst, int32_t height, int32_t stride);

}  // namespace Kernels
}  // namespace Vorn

#endif  // VORN_SWPROCESS_KERNELS_H
