// NEON kernels for 64-bit ARM, where Advanced SIMD is always present.
//
// Table application: the 256-entry table sits in sixteen q registers, four
// blocks of 64 entries. Per 16 pixels one vqtbx4q_u8 per block looks the
// pixel up in that block (index x - 64 b) and leaves the lanes whose index
// falls outside it unchanged; the lanes start out as the table's constant
// tail value, so the blocks wholly inside the constant tail are skipped.
// Four vectors are in flight to cover the latency of the table lookups.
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

template <int B>
struct Mapper {
    uint8x16x4_t blocks[kBlocks];
    uint8x16_t tail;

    explicit Mapper(const MapPlan& plan) {
        for (int b = 0; b < B; ++b) blocks[b] = vld1q_u8_x4(plan.table + kBlockSize * b);
        tail = vdupq_n_u8(plan.tailValue);
    }

    uint8x16_t Map(uint8x16_t x) const {
        uint8x16_t result = tail;
        const uint8x16_t step = vdupq_n_u8(kBlockSize);
        uint8x16_t idx = x;
        for (int b = 0; b < B; ++b) {
            result = vqtbx4q_u8(result, blocks[b], idx);
            idx = vsubq_u8(idx, step);
        }
        return result;
    }
};

// Each block of 64 pixels is read whole before any of it is written: with the
// destination at or before the source, every byte is read before the
// sequential order would overwrite it.
template <int B>
void MapSpanWith(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    const Mapper<B> mapper(plan);
    size_t i = 0;
    for (; i + 4 * kVector <= count; i += 4 * kVector) {
        const uint8x16_t a = vld1q_u8(src + i);
        const uint8x16_t b = vld1q_u8(src + i + kVector);
        const uint8x16_t c = vld1q_u8(src + i + 2 * kVector);
        const uint8x16_t d = vld1q_u8(src + i + 3 * kVector);
        const uint8x16_t ma = mapper.Map(a);
        const uint8x16_t mb = mapper.Map(b);
        const uint8x16_t mc = mapper.Map(c);
        const uint8x16_t md = mapper.Map(d);
        vst1q_u8(dst + i, ma);
        vst1q_u8(dst + i + kVector, mb);
        vst1q_u8(dst + i + 2 * kVector, mc);
        vst1q_u8(dst + i + 3 * kVector, md);
    }
    for (; i + kVector <= count; i += kVector) vst1q_u8(dst + i, mapper.Map(vld1q_u8(src + i)));
    if (i < count) {
        // The last pixels go through a local block rather than an overlapping
        // vector, which would map pixels already written in place a second time.
        uint8_t block[kVector] = {};
        const size_t rest = count - i;
        memcpy(block, src + i, rest);
        vst1q_u8(block, mapper.Map(vld1q_u8(block)));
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
