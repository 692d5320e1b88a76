// The plane walkers: all the operators use of the pixel kernels. Each one
// runs the kernel set chosen for this CPU over a whole plane, in the
// operators' defined order.
#ifndef VORN_SWPROCESS_PLANES_H
#define VORN_SWPROCESS_PLANES_H

#include <stdint.h>

namespace Vorn {
namespace Kernels {

// Entries of a tone table, one per pixel value.
constexpr int kTableSize = 256;

// Sum of every pixel; 0 when width or height is below 1.
uint64_t SumPlane(const uint8_t* buffer, int32_t width, int32_t height, int32_t stride);
// Maps every pixel through `table` (kTableSize entries) into the destination
// at the same offset, with the result of the pixel-by-pixel order: rows
// ascending, columns ascending, each pixel read before its destination byte
// is written. Nothing when width or height is below 1.
void MapPlane(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride,
              const uint8_t* table);
// Copies the whole rows of a plane, gap bytes included: height x |stride|
// bytes, which with a negative stride begin (height - 1) x |stride| bytes
// before the buffer. Nothing when height is below 1 or src == dst.
void CopyPlane(const uint8_t* src, uint8_t* dst, int32_t height, int32_t stride);

}  // namespace Kernels
}  // namespace Vorn

#endif  // VORN_SWPROCESS_PLANES_H
