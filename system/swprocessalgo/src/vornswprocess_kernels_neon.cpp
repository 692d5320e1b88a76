// NEON kernels for 64-bit ARM, where Advanced SIMD is always present.
//
// Table application: the 256-entry table sits in sixteen q registers, four
// blocks of 64 entries. Per 16 pixels one vqtbx4q_u8 per block looks the
// pixel up in that block (index x - 64 b) and leaves the lanes whose index
// falls outside it unchanged; the lanes start out as the table's constant
// tail value, so the blocks wholly inside the constant tail are skipped.
// Four vectors are in flight to cover the latency of the table lookups: a
// whole table costs 16 lookups and 12 subtractions per 64 pixels.
//
// Sum: uadalp accumulates pairs of bytes into 16-bit lanes, which hold 128
// steps of two bytes of at most 255 each before they are widened.
#include <arm_neon.h>
#include <string.h>

#include "vornswprocess_kernels.h"

namespace Vorn {
namespace Kernels {

namespace {

constexpr size_t kVector = 16;
constexpr int kBlocks = 4;
constexpr int kBlockSize = 64;

// ---- Sum ---------------------------------------------------------------------

// Per 16-bit lane and accumulator: 128 vectors add at most 128 x 510 = 65280.
constexpr size_t kVectorsPerChunk = 128;

uint64_t SumSpanNeon(const uint8_t* src, size_t count) {
    uint64x2_t total = vdupq_n_u64(0);
    size_t i = 0;
    constexpr size_t kChunk = 4 * kVector * kVectorsPerChunk;
    while (i + 4 * kVector <= count) {
        size_t end = i + kChunk;
        if (end > count) end = count;
        uint16x8_t acc0 = vdupq_n_u16(0), acc1 = acc0, acc2 = acc0, acc3 = acc0;
        for (; i + 4 * kVector <= end; i += 4 * kVector) {
            acc0 = vpadalq_u8(acc0, vld1q_u8(src + i));
            acc1 = vpadalq_u8(acc1, vld1q_u8(src + i + kVector));
            acc2 = vpadalq_u8(acc2, vld1q_u8(src + i + 2 * kVector));
            acc3 = vpadalq_u8(acc3, vld1q_u8(src + i + 3 * kVector));
        }
        uint32x4_t wide = vpaddlq_u16(acc0);
        wide = vpadalq_u16(wide, acc1);
        wide = vpadalq_u16(wide, acc2);
        wide = vpadalq_u16(wide, acc3);
        total = vpadalq_u32(total, wide);
    }
    uint64_t sum = vaddvq_u64(total);
    for (; i < count; ++i) sum += src[i];
    return sum;
}

// ---- Table application ---------------------------------------------------------

int BlocksNeeded(int32_t tailStart) {
    return (tailStart + kBlockSize - 1) / kBlockSize;
}

// 64 pixels per step, in fixed registers: the table in v16-v31, the pixels
// in v0-v3 (turned into the index of each block in place), the results in
// v4-v7, the tail value in v8 and the block size in v9. Written out by hand
// because the compiler copies table quadruples between registers (four moves
// per lookup) instead of keeping them where the lookups need them.
// Returns the number of pixels mapped, a multiple of 64.
template <int B>
size_t MapBlocksOf64(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table,
                     uint8_t tail) {
    static_assert(B >= 1 && B <= kBlocks, "one to four blocks");
    const size_t steps = count / (4 * kVector);
    if (steps == 0) return 0;
    size_t left = steps;
    const uint8_t* s = src;
    uint8_t* d = dst;
    const uint8_t* t = table;
    __asm__ volatile(
        "ld1 {v16.16b-v19.16b}, [%[t]], #64\n\t"
        "ld1 {v20.16b-v23.16b}, [%[t]], #64\n\t"
        "ld1 {v24.16b-v27.16b}, [%[t]], #64\n\t"
        "ld1 {v28.16b-v31.16b}, [%[t]]\n\t"
        "dup v8.16b, %w[tail]\n\t"
        "movi v9.16b, #64\n"
        "1:\n\t"
        "ld1 {v0.16b-v3.16b}, [%[s]], #64\n\t"
        ".if %c[b] == 4\n\t"
        "tbl v4.16b, {v16.16b-v19.16b}, v0.16b\n\t"
        "tbl v5.16b, {v16.16b-v19.16b}, v1.16b\n\t"
        "tbl v6.16b, {v16.16b-v19.16b}, v2.16b\n\t"
        "tbl v7.16b, {v16.16b-v19.16b}, v3.16b\n\t"
        ".else\n\t"
        "mov v4.16b, v8.16b\n\t"
        "mov v5.16b, v8.16b\n\t"
        "mov v6.16b, v8.16b\n\t"
        "mov v7.16b, v8.16b\n\t"
        "tbx v4.16b, {v16.16b-v19.16b}, v0.16b\n\t"
        "tbx v5.16b, {v16.16b-v19.16b}, v1.16b\n\t"
        "tbx v6.16b, {v16.16b-v19.16b}, v2.16b\n\t"
        "tbx v7.16b, {v16.16b-v19.16b}, v3.16b\n\t"
        ".endif\n\t"
        ".if %c[b] >= 2\n\t"
        "sub v0.16b, v0.16b, v9.16b\n\t"
        "sub v1.16b, v1.16b, v9.16b\n\t"
        "sub v2.16b, v2.16b, v9.16b\n\t"
        "sub v3.16b, v3.16b, v9.16b\n\t"
        "tbx v4.16b, {v20.16b-v23.16b}, v0.16b\n\t"
        "tbx v5.16b, {v20.16b-v23.16b}, v1.16b\n\t"
        "tbx v6.16b, {v20.16b-v23.16b}, v2.16b\n\t"
        "tbx v7.16b, {v20.16b-v23.16b}, v3.16b\n\t"
        ".endif\n\t"
        ".if %c[b] >= 3\n\t"
        "sub v0.16b, v0.16b, v9.16b\n\t"
        "sub v1.16b, v1.16b, v9.16b\n\t"
        "sub v2.16b, v2.16b, v9.16b\n\t"
        "sub v3.16b, v3.16b, v9.16b\n\t"
        "tbx v4.16b, {v24.16b-v27.16b}, v0.16b\n\t"
        "tbx v5.16b, {v24.16b-v27.16b}, v1.16b\n\t"
        "tbx v6.16b, {v24.16b-v27.16b}, v2.16b\n\t"
        "tbx v7.16b, {v24.16b-v27.16b}, v3.16b\n\t"
        ".endif\n\t"
        ".if %c[b] >= 4\n\t"
        "sub v0.16b, v0.16b, v9.16b\n\t"
        "sub v1.16b, v1.16b, v9.16b\n\t"
        "sub v2.16b, v2.16b, v9.16b\n\t"
        "sub v3.16b, v3.16b, v9.16b\n\t"
        "tbx v4.16b, {v28.16b-v31.16b}, v0.16b\n\t"
        "tbx v5.16b, {v28.16b-v31.16b}, v1.16b\n\t"
        "tbx v6.16b, {v28.16b-v31.16b}, v2.16b\n\t"
        "tbx v7.16b, {v28.16b-v31.16b}, v3.16b\n\t"
        ".endif\n\t"
        "st1 {v4.16b-v7.16b}, [%[d]], #64\n\t"
        "subs %[left], %[left], #1\n\t"
        "b.ne 1b\n\t"
        : [s] "+r"(s), [d] "+r"(d), [t] "+r"(t), [left] "+r"(left)
        : [tail] "r"(static_cast<uint32_t>(tail)), [b] "i"(B)
        : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v16", "v17", "v18", "v19",
          "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31",
          "memory", "cc");
    return steps * 4 * kVector;
}

// The same lookups one vector at a time, for what is left after the steps of 64.
uint8x16_t MapVector(uint8x16_t x, const uint8_t* table, int blocks, uint8_t tail) {
    uint8x16_t result = vdupq_n_u8(tail);
    uint8x16_t idx = x;
    for (int b = 0; b < blocks; ++b) {
        result = vqtbx4q_u8(result, vld1q_u8_x4(table + kBlockSize * b), idx);
        idx = vsubq_u8(idx, vdupq_n_u8(kBlockSize));
    }
    return result;
}

// Each step of 64 pixels is read whole before any of it is written: with the
// destination at or before the source, every byte is read before the
// sequential order would overwrite it.
template <int B>
void MapSpanWith(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    size_t i = 0;
    if constexpr (B == 0) {
        // A constant table: every pixel becomes the tail value, whatever it was.
        const uint8x16_t fill = vdupq_n_u8(plan.tailValue);
        for (; i + kVector <= count; i += kVector) vst1q_u8(dst + i, fill);
        for (; i < count; ++i) dst[i] = plan.tailValue;
        return;
    } else {
        i = MapBlocksOf64<B>(src, dst, count, plan.table, plan.tailValue);
    }
    for (; i + kVector <= count; i += kVector)
        vst1q_u8(dst + i, MapVector(vld1q_u8(src + i), plan.table, B, plan.tailValue));
    if (i < count) {
        // The last pixels go through a local block rather than an overlapping
        // vector, which would map pixels already written in place a second time.
        uint8_t block[kVector] = {};
        const size_t rest = count - i;
        memcpy(block, src + i, rest);
        vst1q_u8(block, MapVector(vld1q_u8(block), plan.table, B, plan.tailValue));
        memcpy(dst + i, block, rest);
    }
}

using PlannedFn = void (*)(const uint8_t*, uint8_t*, size_t, const MapPlan&);

constexpr PlannedFn kByBlocks[kBlocks + 1] = {MapSpanWith<0>, MapSpanWith<1>, MapSpanWith<2>,
                                             MapSpanWith<3>, MapSpanWith<4>};

void MapPlannedNeon(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    kByBlocks[BlocksNeeded(plan.tailStart)](src, dst, count, plan);
}

void MapSpanNeon(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table) {
    MapPlan plan;
    PrepareMapCommon(table, &plan);
    MapPlannedNeon(src, dst, count, plan);
}

constexpr KernelSet kNeon = {"neon", SumSpanNeon, MapSpanNeon, PrepareMapCommon, MapPlannedNeon};

}  // namespace

const KernelSet& NeonKernels() {
    return kNeon;
}

}  // namespace Kernels
}  // namespace Vorn
