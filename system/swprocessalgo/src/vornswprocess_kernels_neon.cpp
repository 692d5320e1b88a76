// NEON kernels for 64-bit ARM, where Advanced SIMD is always present.
//
// Table lookups: the 256-entry table sits in sixteen q registers, four blocks
// of 64 entries. Block b is looked up with vqtbl4q_u8 at the index x ^ 64 b,
// which lies below 64 exactly for the pixels of that block; every other lane
// yields 0, so the lookups of the four blocks are independent and are ORed
// together. (A chain of tbx would cost more: a four-register tbx is five
// micro-ops against three for tbl on the big cores, and each waits for the
// one before.) A table constant from tailStart up first clamps the index to
// 64 B - 1 with umin, B = tailStart / 64 + 1, and looks up only the B blocks
// below: that entry holds the tail value. Four vectors are in flight per step
// of 64 pixels; a whole table costs 16 tbl, 12 eor and 12 orr.
//
// Ramps: min(255, (x * M) >> 16) in widening multiplies, see RampVector.
//
// Sum: uadalp accumulates pairs of bytes into 16-bit lanes, which hold 128
// steps of two bytes of at most 255 each before they are widened.
#include <arm_neon.h>
#include <string.h>

#include "vornswprocess_kernels.h"
#include "vornswprocess_tonetable_kernel.h"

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

// Blocks looked up: those up to and including the tail's first entry, so
// that the clamped index 64 B - 1 holds the tail value.
int BlocksNeeded(int32_t tailStart) {
    if (tailStart == 0) return 0;
    const int blocks = tailStart / kBlockSize + 1;
    return blocks < kBlocks ? blocks : kBlocks;
}

// 64 pixels per step, in fixed registers: the table in v16-v31, the pixels
// in v0-v3 (clamped in place when fewer than four blocks are looked up), the
// results in v4-v7, the index of each further block in v8-v11, the block
// keys 0x40, 0x80 and 0xC0 in v12-v14 and the clamp in v15. Written out by
// hand because the compiler copies table quadruples between registers (four
// moves per lookup) instead of keeping them where the lookups need them.
// Returns the number of pixels mapped, a multiple of 64.
template <int B>
size_t MapBlocksOf64(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table) {
    static_assert(B >= 1 && B <= kBlocks, "one to four blocks");
    const size_t steps = count / (4 * kVector);
    if (steps == 0) return 0;
    size_t left = steps;
    const uint8_t* s = src;
    uint8_t* d = dst;
    const uint8_t* t = table;
    const uint32_t clamp = kBlockSize * B - 1;
    __asm__ volatile(
        "ld1 {v16.16b-v19.16b}, [%[t]], #64\n\t"
        "ld1 {v20.16b-v23.16b}, [%[t]], #64\n\t"
        "ld1 {v24.16b-v27.16b}, [%[t]], #64\n\t"
        "ld1 {v28.16b-v31.16b}, [%[t]]\n\t"
        "movi v12.16b, #0x40\n\t"
        "movi v13.16b, #0x80\n\t"
        "movi v14.16b, #0xc0\n\t"
        "dup v15.16b, %w[clamp]\n"
        "1:\n\t"
        "ld1 {v0.16b-v3.16b}, [%[s]], #64\n\t"
        ".if %c[b] < 4\n\t"
        "umin v0.16b, v0.16b, v15.16b\n\t"
        "umin v1.16b, v1.16b, v15.16b\n\t"
        "umin v2.16b, v2.16b, v15.16b\n\t"
        "umin v3.16b, v3.16b, v15.16b\n\t"
        ".endif\n\t"
        "tbl v4.16b, {v16.16b-v19.16b}, v0.16b\n\t"
        "tbl v5.16b, {v16.16b-v19.16b}, v1.16b\n\t"
        "tbl v6.16b, {v16.16b-v19.16b}, v2.16b\n\t"
        "tbl v7.16b, {v16.16b-v19.16b}, v3.16b\n\t"
        ".if %c[b] >= 2\n\t"
        "eor v8.16b, v0.16b, v12.16b\n\t"
        "eor v9.16b, v1.16b, v12.16b\n\t"
        "eor v10.16b, v2.16b, v12.16b\n\t"
        "eor v11.16b, v3.16b, v12.16b\n\t"
        "tbl v8.16b, {v20.16b-v23.16b}, v8.16b\n\t"
        "tbl v9.16b, {v20.16b-v23.16b}, v9.16b\n\t"
        "tbl v10.16b, {v20.16b-v23.16b}, v10.16b\n\t"
        "tbl v11.16b, {v20.16b-v23.16b}, v11.16b\n\t"
        "orr v4.16b, v4.16b, v8.16b\n\t"
        "orr v5.16b, v5.16b, v9.16b\n\t"
        "orr v6.16b, v6.16b, v10.16b\n\t"
        "orr v7.16b, v7.16b, v11.16b\n\t"
        ".endif\n\t"
        ".if %c[b] >= 3\n\t"
        "eor v8.16b, v0.16b, v13.16b\n\t"
        "eor v9.16b, v1.16b, v13.16b\n\t"
        "eor v10.16b, v2.16b, v13.16b\n\t"
        "eor v11.16b, v3.16b, v13.16b\n\t"
        "tbl v8.16b, {v24.16b-v27.16b}, v8.16b\n\t"
        "tbl v9.16b, {v24.16b-v27.16b}, v9.16b\n\t"
        "tbl v10.16b, {v24.16b-v27.16b}, v10.16b\n\t"
        "tbl v11.16b, {v24.16b-v27.16b}, v11.16b\n\t"
        "orr v4.16b, v4.16b, v8.16b\n\t"
        "orr v5.16b, v5.16b, v9.16b\n\t"
        "orr v6.16b, v6.16b, v10.16b\n\t"
        "orr v7.16b, v7.16b, v11.16b\n\t"
        ".endif\n\t"
        ".if %c[b] >= 4\n\t"
        "eor v8.16b, v0.16b, v14.16b\n\t"
        "eor v9.16b, v1.16b, v14.16b\n\t"
        "eor v10.16b, v2.16b, v14.16b\n\t"
        "eor v11.16b, v3.16b, v14.16b\n\t"
        "tbl v8.16b, {v28.16b-v31.16b}, v8.16b\n\t"
        "tbl v9.16b, {v28.16b-v31.16b}, v9.16b\n\t"
        "tbl v10.16b, {v28.16b-v31.16b}, v10.16b\n\t"
        "tbl v11.16b, {v28.16b-v31.16b}, v11.16b\n\t"
        "orr v4.16b, v4.16b, v8.16b\n\t"
        "orr v5.16b, v5.16b, v9.16b\n\t"
        "orr v6.16b, v6.16b, v10.16b\n\t"
        "orr v7.16b, v7.16b, v11.16b\n\t"
        ".endif\n\t"
        "st1 {v4.16b-v7.16b}, [%[d]], #64\n\t"
        "subs %[left], %[left], #1\n\t"
        "b.ne 1b\n\t"
        : [s] "+r"(s), [d] "+r"(d), [t] "+r"(t), [left] "+r"(left)
        : [clamp] "r"(clamp), [b] "i"(B)
        : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12", "v13",
          "v14", "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26",
          "v27", "v28", "v29", "v30", "v31", "memory", "cc");
    return steps * 4 * kVector;
}

// The same lookups one vector at a time, for what is left after the steps of 64.
uint8x16_t MapVector(uint8x16_t x, const uint8_t* table, int blocks) {
    const uint8x16_t idx = blocks < kBlocks ? vminq_u8(x, vdupq_n_u8(kBlockSize * blocks - 1)) : x;
    uint8x16_t result = vqtbl4q_u8(vld1q_u8_x4(table), idx);
    for (int b = 1; b < blocks; ++b) {
        const uint8x16_t key = vdupq_n_u8(static_cast<uint8_t>(kBlockSize * b));
        result =
            vorrq_u8(result, vqtbl4q_u8(vld1q_u8_x4(table + kBlockSize * b), veorq_u8(idx, key)));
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
        i = MapBlocksOf64<B>(src, dst, count, plan.table);
    }
    for (; i + kVector <= count; i += kVector)
        vst1q_u8(dst + i, MapVector(vld1q_u8(src + i), plan.table, B));
    if (i < count) {
        // The last pixels go through a local block rather than an overlapping
        // vector, which would map pixels already written in place a second time.
        uint8_t block[kVector] = {};
        const size_t rest = count - i;
        memcpy(block, src + i, rest);
        vst1q_u8(block, MapVector(vld1q_u8(block), plan.table, B));
        memcpy(dst + i, block, rest);
    }
}

using PlannedFn = void (*)(const uint8_t*, uint8_t*, size_t, const MapPlan&);

constexpr PlannedFn kByBlocks[kBlocks + 1] = {MapSpanWith<0>, MapSpanWith<1>, MapSpanWith<2>,
                                              MapSpanWith<3>, MapSpanWith<4>};

void MapPlannedNeon(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    kByBlocks[BlocksNeeded(plan.tailStart)](src, dst, count, plan);
}

// ---- Ramp ----------------------------------------------------------------------

// min(255, (x * M) >> 16) with M = 65536 q + 256 h + l, all three below 256:
// the high byte of x l + 256 x h + 256 floor(x l / 256) is floor(x (256 h + l)
// / 256), exact in 16-bit lanes (at most 255 x 255 + 254), and q x, saturated
// to a byte, adds to it with saturation.
struct Ramp {
    uint8x16_t whole;
    uint8x16_t high;
    uint8x16_t low;
};

// Whole is the multiplier's integer part: 0, 1 or any other.
enum class Whole { Zero, One, Other };

template <Whole W>
inline uint8x16_t RampVector(const Ramp& ramp, uint8x16_t x) {
    const uint16x8_t lowLo = vmull_u8(vget_low_u8(x), vget_low_u8(ramp.low));
    const uint16x8_t lowHi = vmull_high_u8(x, ramp.low);
    const uint8x16_t carry = vuzp2q_u8(vreinterpretq_u8_u16(lowLo), vreinterpretq_u8_u16(lowHi));
    const uint16x8_t fracLo =
        vaddw_u8(vmull_u8(vget_low_u8(x), vget_low_u8(ramp.high)), vget_low_u8(carry));
    const uint16x8_t fracHi = vaddw_high_u8(vmull_high_u8(x, ramp.high), carry);
    const uint8x16_t fraction =
        vuzp2q_u8(vreinterpretq_u8_u16(fracLo), vreinterpretq_u8_u16(fracHi));
    if constexpr (W == Whole::Zero) {
        return fraction;
    } else if constexpr (W == Whole::One) {
        return vqaddq_u8(x, fraction);
    } else {
        const uint8x8_t wholeLo = vqmovn_u16(vmull_u8(vget_low_u8(x), vget_low_u8(ramp.whole)));
        const uint8x16_t whole = vqmovn_high_u16(wholeLo, vmull_high_u8(x, ramp.whole));
        return vqaddq_u8(whole, fraction);
    }
}

// Steps of 64 pixels, each read whole before any of it is written.
template <Whole W>
void MapRampWith(const uint8_t* src, uint8_t* dst, size_t count, const Ramp& ramp) {
    size_t i = 0;
    for (; i + 4 * kVector <= count; i += 4 * kVector) {
        const uint8x16x4_t x = vld1q_u8_x4(src + i);
        uint8x16x4_t r;
        r.val[0] = RampVector<W>(ramp, x.val[0]);
        r.val[1] = RampVector<W>(ramp, x.val[1]);
        r.val[2] = RampVector<W>(ramp, x.val[2]);
        r.val[3] = RampVector<W>(ramp, x.val[3]);
        vst1q_u8_x4(dst + i, r);
    }
    for (; i + kVector <= count; i += kVector)
        vst1q_u8(dst + i, RampVector<W>(ramp, vld1q_u8(src + i)));
    if (i < count) {
        uint8_t block[kVector] = {};
        const size_t rest = count - i;
        memcpy(block, src + i, rest);
        vst1q_u8(block, RampVector<W>(ramp, vld1q_u8(block)));
        memcpy(dst + i, block, rest);
    }
}

void MapRampNeon(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    const uint32_t m = plan.rampMultiplier;
    const Ramp ramp = {vdupq_n_u8(static_cast<uint8_t>(m >> 16)),
                       vdupq_n_u8(static_cast<uint8_t>(m >> 8)),
                       vdupq_n_u8(static_cast<uint8_t>(m))};
    const uint32_t whole = m >> 16;
    if (whole == 0)
        MapRampWith<Whole::Zero>(src, dst, count, ramp);
    else if (whole == 1)
        MapRampWith<Whole::One>(src, dst, count, ramp);
    else
        MapRampWith<Whole::Other>(src, dst, count, ramp);
}

bool ToneEntriesNeon(float baseGain, float exponent, float gain, uint8_t* table,
                     int32_t* undecided) {
    return ToneEntriesVector(baseGain, exponent, gain, table, undecided);
}

constexpr KernelSet kNeon = {"neon",      SumSpanNeon,     PrepareMapCommon, MapPlannedNeon,
                             MapRampNeon, ToneEntriesNeon, CopySpanScalar,   nullptr};

}  // namespace

const KernelSet& NeonKernels() {
    return kNeon;
}

}  // namespace Kernels
}  // namespace Vorn
