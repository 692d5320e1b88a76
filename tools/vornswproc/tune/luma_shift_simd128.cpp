// ShiftRgbaByLuma (luma_shift.h) with WebAssembly SIMD, for the tuning
// page's module only: sixteen pixels a step, the rest through the scalar
// form. Compiled with -msimd128 (wasm/CMakeLists.txt).
#include "luma_shift_simd128.h"

#include <wasm_simd128.h>

#include "luma_shift.h"

namespace VornTool {
namespace {

// Four pixels of `before` (RGBA) moved by the i16 changes picked from
// `delta` (lane 8 is zero, so alpha moves by nothing): widened to i16, added,
// and narrowed back with unsigned saturation, which is the clamp to 0..255.
#define VORN_SHIFT_FOUR(b, delta, p)                                                         \
    wasm_u8x16_narrow_i16x8(                                                                 \
        wasm_i16x8_add(wasm_u16x8_extend_low_u8x16(b),                                       \
                       wasm_i16x8_shuffle(delta, zero, p, p, p, 8, p + 1, p + 1, p + 1, 8)), \
        wasm_i16x8_add(                                                                      \
            wasm_u16x8_extend_high_u8x16(b),                                                 \
            wasm_i16x8_shuffle(delta, zero, p + 2, p + 2, p + 2, 8, p + 3, p + 3, p + 3, 8)))

// Four gray pixels: the mapped level three times, then before's alpha.
#define VORN_GRAY_FOUR(m, b, p)                                                                    \
    wasm_i8x16_shuffle(m, b, p, p, p, 19, p + 1, p + 1, p + 1, 23, p + 2, p + 2, p + 2, 27, p + 3, \
                       p + 3, p + 3, 31)

}  // namespace

void ShiftRgbaByLumaSimd128(const uint8_t* before, const uint8_t* luma, const uint8_t* mapped,
                            size_t count, bool gray, uint8_t* after) {
    const v128_t zero = wasm_i16x8_splat(0);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const v128_t m = wasm_v128_load(mapped + i);
        const v128_t b0 = wasm_v128_load(before + 4 * i);
        const v128_t b1 = wasm_v128_load(before + 4 * i + 16);
        const v128_t b2 = wasm_v128_load(before + 4 * i + 32);
        const v128_t b3 = wasm_v128_load(before + 4 * i + 48);
        if (gray) {
            wasm_v128_store(after + 4 * i, VORN_GRAY_FOUR(m, b0, 0));
            wasm_v128_store(after + 4 * i + 16, VORN_GRAY_FOUR(m, b1, 4));
            wasm_v128_store(after + 4 * i + 32, VORN_GRAY_FOUR(m, b2, 8));
            wasm_v128_store(after + 4 * i + 48, VORN_GRAY_FOUR(m, b3, 12));
            continue;
        }
        const v128_t l = wasm_v128_load(luma + i);
        const v128_t low =
            wasm_i16x8_sub(wasm_u16x8_extend_low_u8x16(m), wasm_u16x8_extend_low_u8x16(l));
        const v128_t high =
            wasm_i16x8_sub(wasm_u16x8_extend_high_u8x16(m), wasm_u16x8_extend_high_u8x16(l));
        wasm_v128_store(after + 4 * i, VORN_SHIFT_FOUR(b0, low, 0));
        wasm_v128_store(after + 4 * i + 16, VORN_SHIFT_FOUR(b1, low, 4));
        wasm_v128_store(after + 4 * i + 32, VORN_SHIFT_FOUR(b2, high, 0));
        wasm_v128_store(after + 4 * i + 48, VORN_SHIFT_FOUR(b3, high, 4));
    }
    ShiftRgbaByLuma(before + 4 * i, luma + i, mapped + i, count - i, gray, after + 4 * i);
}

}  // namespace VornTool
