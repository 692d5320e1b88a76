// ShiftRgbaByLuma (luma_shift.h) with WebAssembly SIMD: the same bytes.
#ifndef VORNSWPROC_TUNE_LUMA_SHIFT_SIMD128_H
#define VORNSWPROC_TUNE_LUMA_SHIFT_SIMD128_H

#include <cstddef>
#include <cstdint>

namespace VornTool {

void ShiftRgbaByLumaSimd128(const uint8_t* before, const uint8_t* luma, const uint8_t* mapped,
                            size_t count, bool gray, uint8_t* after);

}  // namespace VornTool

#endif  // VORNSWPROC_TUNE_LUMA_SHIFT_SIMD128_H
