// AVX-512 kernels (F, BW and VBMI), compiled with -mavx512f -mavx512bw
// -mavx512vbmi and run only after the dispatch has seen all three and an OS
// that saves the opmask and ZMM state. As in the AVX2 file, every helper lives
// in this file's anonymous namespace, so no AVX-512 instruction can leak into
// code that runs on other CPUs. The ramp kernel is the AVX2 one: the CPUs
// that run this set run that one too.
//
// Table application: vpermi2b looks up 64 pixels in 128 table entries held in
// two ZMM registers, by the low seven bits of each index. The whole table is
// four registers, loaded once per span from the plan: the lower half is looked
// up with one vpermi2b, the upper half with another, and the index's top bit
// (vpmovb2m) picks between them with a masked blend. 4 operations per 64
// pixels, against 46 per 32 for the AVX2 sub-tables. A table constant from
// tailStart up needs less: each index is first clamped to tailStart (whose
// entry is the constant), and below 128 entries one vpermi2b gives the
// entry, below 64 one vpermb. Ramps go to this lookup or to the AVX2 ramp by
// the plane (see MapsRampsByLookup).
//
// Sum: vpsadbw against zero adds each group of 8 bytes into a 64-bit lane.
#include <immintrin.h>
#include <string.h>

#include "vornswprocess_kernels.h"
// Sixteen floats per step: one ZMM register.
#define VORN_TONE_LANES 16
#include "vornswprocess_tonetable_kernel.h"

namespace Vorn {
namespace Kernels {

namespace {

constexpr size_t kVector = 64;

// Lanes of the first `count` bytes (count at most 64).
inline __mmask64 FirstBytes(size_t count) {
    return count >= kVector ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

// ---- Sum ---------------------------------------------------------------------

uint64_t SumSpanAvx512(const uint8_t* src, size_t count) {
    const __m512i zero = _mm512_setzero_si512();
    __m512i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    size_t i = 0;
    for (; i + 4 * kVector <= count; i += 4 * kVector) {
        acc0 = _mm512_add_epi64(acc0, _mm512_sad_epu8(_mm512_loadu_si512(src + i), zero));
        acc1 = _mm512_add_epi64(acc1, _mm512_sad_epu8(_mm512_loadu_si512(src + i + kVector), zero));
        acc2 = _mm512_add_epi64(acc2,
                                _mm512_sad_epu8(_mm512_loadu_si512(src + i + 2 * kVector), zero));
        acc3 = _mm512_add_epi64(acc3,
                                _mm512_sad_epu8(_mm512_loadu_si512(src + i + 3 * kVector), zero));
    }
    for (; i + kVector <= count; i += kVector)
        acc0 = _mm512_add_epi64(acc0, _mm512_sad_epu8(_mm512_loadu_si512(src + i), zero));
    // The masked load reads nothing beyond the span.
    if (i < count) {
        const __m512i v = _mm512_maskz_loadu_epi8(FirstBytes(count - i), src + i);
        acc1 = _mm512_add_epi64(acc1, _mm512_sad_epu8(v, zero));
    }
    const __m512i acc =
        _mm512_add_epi64(_mm512_add_epi64(acc0, acc1), _mm512_add_epi64(acc2, acc3));
    // Through memory: GCC 12's reduction and extraction intrinsics start
    // from an undefined register and warn about it.
    uint64_t lanes[8];
    _mm512_storeu_si512(lanes, acc);
    uint64_t sum = 0;
    for (const uint64_t lane : lanes) sum += lane;
    return sum;
}

// ---- Table application ---------------------------------------------------------

// How much of the table the lookups need: the entries below tailStart and
// the one at it (the constant).
enum class Reach { Block64, Half, Whole };

Reach ReachOf(int32_t tailStart) {
    if (tailStart < 64) return Reach::Block64;
    if (tailStart < 128) return Reach::Half;
    return Reach::Whole;
}

void PrepareMapAvx512(const uint8_t* table, MapPlan* plan) {
    PrepareMapCommon(table, plan);
    // The table itself, 64-byte aligned for the four registers.
    if (plan->kind == MapKind::Lookup) memcpy(plan->lanes, table, sizeof plan->lanes);
}

struct Table {
    __m512i q0, q1, q2, q3;  // entries 0..63, 64..127, 128..191, 192..255
    __m512i clamp;           // tailStart in every byte
};

inline Table LoadTable(const MapPlan& plan) {
    const uint8_t* t = &plan.lanes[0][0];
    return {_mm512_load_si512(t), _mm512_load_si512(t + 64), _mm512_load_si512(t + 128),
            _mm512_load_si512(t + 192), _mm512_set1_epi8(static_cast<char>(plan.tailStart))};
}

template <Reach R>
inline __m512i MapVector(const Table& t, __m512i x) {
    if constexpr (R == Reach::Block64) {
        // min(x, tailStart) < 64: its entry is x's. Zero-masked with every
        // lane kept, since GCC 12's unmasked form starts from an undefined
        // register and warns about it; it is the same instruction.
        return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_min_epu8(x, t.clamp), t.q0);
    } else if constexpr (R == Reach::Half) {
        return _mm512_permutex2var_epi8(t.q0, _mm512_min_epu8(x, t.clamp), t.q1);
    } else {
        const __m512i low = _mm512_permutex2var_epi8(t.q0, x, t.q1);
        const __m512i high = _mm512_permutex2var_epi8(t.q2, x, t.q3);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
    }
}

template <bool Stream>
inline void StoreVector(uint8_t* dst, __m512i v) {
    if constexpr (Stream)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(dst), v);
    else
        _mm512_storeu_si512(dst, v);
}

// Each step (two vectors) is read whole before any of it is written: with
// the destination at or before the source, every byte is read before the
// sequential order would overwrite it. The last pixels go through one masked
// load and store rather than an overlapping vector, which would map pixels
// already written in place a second time.
template <Reach R, bool Stream>
void MapSpanWith(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    const Table t = LoadTable(plan);
    size_t i = 0;
    for (; i + 2 * kVector <= count; i += 2 * kVector) {
        const __m512i a = _mm512_loadu_si512(src + i);
        const __m512i b = _mm512_loadu_si512(src + i + kVector);
        StoreVector<Stream>(dst + i, MapVector<R>(t, a));
        StoreVector<Stream>(dst + i + kVector, MapVector<R>(t, b));
    }
    if (i + kVector <= count) {
        StoreVector<Stream>(dst + i, MapVector<R>(t, _mm512_loadu_si512(src + i)));
        i += kVector;
    }
    if (i < count) {
        const __mmask64 rest = FirstBytes(count - i);
        const __m512i x = _mm512_maskz_loadu_epi8(rest, src + i);
        _mm512_mask_storeu_epi8(dst + i, rest, MapVector<R>(t, x));
    }
}

// Streaming stores for a separate destination of at least 10 MiB, the AVX2
// kernels' threshold and rule (see there), but for every table: these
// lookups keep pace with memory even for the whole table, which the AVX2
// ones do only up to four sub-tables. Measured on a Zen 4 (32 MiB L3) in
// paired runs against streaming only up to a tail from 64: the whole table
// 25 to 30 % faster at 50 MP and level at 12 MP, a tail from 102 5 to 12 %
// faster at both.
constexpr uint64_t kStreamFromPlaneBytes = uint64_t{10} << 20;

bool StreamsStores(const uint8_t* src, const uint8_t* dst, const MapPlan& plan) {
    return src != dst && plan.planeBytes >= kStreamFromPlaneBytes;
}

// Runs the span with streaming stores from the first 64-byte boundary of
// the destination on. The head goes first, so the order stays ascending;
// the fence orders the streamed bytes before whatever the caller does next.
template <Reach R>
void MapSpanStreaming(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    size_t head = (kVector - reinterpret_cast<uintptr_t>(dst) % kVector) % kVector;
    if (head > count) head = count;
    MapSpanWith<R, false>(src, dst, head, plan);
    MapSpanWith<R, true>(src + head, dst + head, count - head, plan);
    _mm_sfence();
}

template <Reach R>
void MapSpanReaching(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    if (StreamsStores(src, dst, plan))
        MapSpanStreaming<R>(src, dst, count, plan);
    else
        MapSpanWith<R, false>(src, dst, count, plan);
}

void MapPlannedAvx512(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    switch (ReachOf(plan.tailStart)) {
        case Reach::Block64: MapSpanReaching<Reach::Block64>(src, dst, count, plan); return;
        case Reach::Half: MapSpanReaching<Reach::Half>(src, dst, count, plan); return;
        case Reach::Whole: MapSpanReaching<Reach::Whole>(src, dst, count, plan); return;
    }
}

// A ramp by what it costs on this set (vorn_bench, the AVX2 ramp against
// this lookup, paired runs on a Zen 4 shared with other work): in place the
// lookup (4 vector operations per 64 pixels against the ramp's 9 per 32)
// took 0.68 to 0.97 times the ramp's time at 2 MP and 0.78 to 0.84 at 12 MP,
// but 1.32 to 1.35 at 50 MP, beyond the L3; into a separate plane it took
// 0.72 to 0.75 times at 320 x 240, was level at 2 MP and 1.05 to 1.14 times
// at 12 MP, where both stream. So the lookup maps the ramps of planes in
// place up to 20 MiB and of separate planes below the streaming threshold,
// the AVX2 ramp everything else; for those planes the ramp search is not
// even made (it was most of a small call's cost with a mid frame).
constexpr uint64_t kRampByLookupInPlaceBelowPlaneBytes = uint64_t{20} << 20;

bool MapsRampsByLookup(uint64_t planeBytes, bool inPlace) {
    return planeBytes < (inPlace ? kRampByLookupInPlaceBelowPlaneBytes : kStreamFromPlaneBytes);
}

void PreparePlaneMapAvx512(const uint8_t* table, uint64_t planeBytes, bool inPlace, MapPlan* plan) {
    if (!MapsRampsByLookup(planeBytes, inPlace)) {
        PrepareMapAvx512(table, plan);
        return;
    }
    PrepareMapCommon(table, plan, false);
    if (plan->kind == MapKind::Lookup) memcpy(plan->lanes, table, sizeof plan->lanes);
}

bool ToneEntriesAvx512(float baseGain, float exponent, float gain, uint8_t* table,
                       int32_t* undecided) {
    return ToneEntriesVector(baseGain, exponent, gain, table, undecided);
}

constexpr KernelSet kAvx512 = {"avx512",         SumSpanAvx512,        PrepareMapAvx512,
                               MapPlannedAvx512, MapRampAvx2,          ToneEntriesAvx512,
                               CopySpanAvx2,     PreparePlaneMapAvx512};

}  // namespace

const KernelSet& Avx512Kernels() {
    return kAvx512;
}

}  // namespace Kernels
}  // namespace Vorn
