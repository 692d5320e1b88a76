// AVX2 kernels, compiled with -mavx2 and run only after the dispatch has seen
// AVX2 and the OS's YMM state. Nothing here is inline-shared with the rest of
// the library: every helper lives in this file's anonymous namespace, so no
// AVX2 instruction can leak into code that runs on other CPUs.
//
// Table application: vpshufb looks up 16 entries per 128-bit lane and yields 0
// for an index whose top bit is set. The 256-entry table is split into sixteen
// 16-entry sub-tables S[h] (h = the pixel's high nibble). Pixel x is looked up
// in n sub-tables with the indices
//     idx[j] = min(255, x + 128 - 16 n + 16 j),  j = 0 .. n-1,
// whose low nibble is x's for every idx below 128; idx[j] < 128 exactly when
// h + j < n. The sub-tables are stored telescoped,
//     L[0] = S'[n-1],  L[j] = S'[n-1-j] ^ S'[n-j],
// so the XOR of the lookups that hit is S'[h]: the entry, for every h < n,
// and 0 for every x >= 16 n. The S' are the sub-tables XORed with the
// table's constant tail value, and one final XOR with that value restores the
// entries and gives the tail value to every x >= 16 n. A table that is
// constant from 16 n up therefore needs only n sub-tables.
// The index trick covers at most eight sub-tables (128 - 16 n >= 0); above
// that, the pixels below 128 take sub-tables 0..7 and the pixels from 128 up
// take the rest, indexed with x ^ 0x80, whose top bit is set for every x
// below 128 and stays set under the saturating adds. A whole table (n = 16)
// leaves no pixel to the tail value, so it is telescoped without it and needs
// no final XOR: 46 operations per 32 pixels, 16 vpshufb, 14 vpaddusb and
// 16 vpxor (14 within the two halves, one joining them, one for the index of
// the upper half). Fewer sub-tables cost about 3 operations each.
//
// Sum: vpsadbw against zero adds each group of 8 bytes into a 64-bit lane.
#include <immintrin.h>
#include <string.h>

#include <type_traits>

#include "vornswprocess_kernels.h"
// Eight floats per step: one YMM register.
#define VORN_TONE_LANES 8
#include "vornswprocess_tonetable_kernel.h"

namespace Vorn {
namespace Kernels {

namespace {

constexpr size_t kVector = 32;
constexpr int kSubTables = 16;
constexpr int kLowSubTables = 8;

// ---- Sum ---------------------------------------------------------------------

uint64_t SumSpanAvx2(const uint8_t* src, size_t count) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    size_t i = 0;
    for (; i + 4 * kVector <= count; i += 4 * kVector) {
        const __m256i* p = reinterpret_cast<const __m256i*>(src + i);
        acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(_mm256_loadu_si256(p + 0), zero));
        acc1 = _mm256_add_epi64(acc1, _mm256_sad_epu8(_mm256_loadu_si256(p + 1), zero));
        acc2 = _mm256_add_epi64(acc2, _mm256_sad_epu8(_mm256_loadu_si256(p + 2), zero));
        acc3 = _mm256_add_epi64(acc3, _mm256_sad_epu8(_mm256_loadu_si256(p + 3), zero));
    }
    for (; i + kVector <= count; i += kVector) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(v, zero));
    }
    const __m256i acc =
        _mm256_add_epi64(_mm256_add_epi64(acc0, acc1), _mm256_add_epi64(acc2, acc3));
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    uint64_t sum = static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
                   static_cast<uint64_t>(_mm_extract_epi64(half, 1));
    for (; i < count; ++i) sum += src[i];
    return sum;
}

// ---- Table application ---------------------------------------------------------

// Sub-tables needed: those below the first whole sub-table of the constant tail.
int SubTablesNeeded(int32_t tailStart) {
    return (tailStart + 15) / 16;
}

// Telescoped form of the sub-tables first .. first+count-1 into lanes[slot..].
void Telescope(const uint8_t* table, uint8_t tail, int first, int count, int slot,
               uint8_t (*lanes)[16]) {
    for (int j = 0; j < count; ++j) {
        const uint8_t* upper = table + 16 * (first + count - 1 - j);
        for (int k = 0; k < 16; ++k) {
            const uint8_t below = j == 0 ? tail : upper[16 + k];
            lanes[slot + j][k] = static_cast<uint8_t>(upper[k] ^ below);
        }
    }
}

// The sub-tables of a Lookup plan.
void PrepareLookupAvx2(const uint8_t* table, MapPlan* plan) {
    if (plan->kind != MapKind::Lookup) return;
    const int n = SubTablesNeeded(plan->tailStart);
    // With all sixteen sub-tables no pixel takes the tail value.
    const uint8_t tail = n == kSubTables ? 0 : plan->tailValue;
    memset(plan->lanes, 0, sizeof plan->lanes);
    if (n <= kLowSubTables) {
        Telescope(table, tail, 0, n, 0, plan->lanes);
    } else {
        Telescope(table, tail, 0, kLowSubTables, 0, plan->lanes);
        Telescope(table, tail, kLowSubTables, n - kLowSubTables, kLowSubTables, plan->lanes);
    }
}

void PrepareMapAvx2(const uint8_t* table, MapPlan* plan) {
    PrepareMapCommon(table, plan);
    PrepareLookupAvx2(table, plan);
}

// The ramp search costs about as much as the lookups' extra work on 6,000
// pixels (vorn_bench, avx2, mid frame, lines taken by nobody, the search
// always made against never: 16 x 16 1.02 to 1.03 us against 0.39 to 0.43,
// 64 x 64 1.22 to 1.24 against 0.91 to 1.15, 320 x 240 4.87 to 4.99 against
// 10.8 to 14.1). Smaller planes map a ramp with the lookups and skip the
// search.
constexpr uint64_t kRampSearchFromPlaneBytes = 6144;

void PreparePlaneMapAvx2(const uint8_t* table, uint64_t planeBytes, bool, MapPlan* plan) {
    PrepareMapCommon(table, plan, planeBytes >= kRampSearchFromPlaneBytes);
    PrepareLookupAvx2(table, plan);
}

// Two vectors share every sub-table load. The sub-tables are read from the
// plan inside the loop: sixteen of them do not fit in the sixteen YMM
// registers beside the pixels, and a load costs less than a spill.
struct Pair {
    __m256i a;
    __m256i b;
};

// Keeps the XOR chain in the order written. Left alone, the compiler turns
// it into a tree of all sixteen lookups at once, which needs more registers
// than there are and spills.
inline void KeepInRegister(__m256i& v) {
    __asm__("" : "+x"(v));
}

// The XOR of the lookups of one group of sub-tables: L[j][adds(start, 16 j)].
template <int Count>
inline Pair LookUpGroup(const uint8_t (*lanes)[16], Pair start) {
    const __m256i step = _mm256_set1_epi8(16);
    Pair idx = start;
    Pair r;
    for (int j = 0; j < Count; ++j) {
        if (j > 0) {
            idx.a = _mm256_adds_epu8(idx.a, step);
            idx.b = _mm256_adds_epu8(idx.b, step);
        }
        const __m256i sub =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes[j])));
        const __m256i la = _mm256_shuffle_epi8(sub, idx.a);
        const __m256i lb = _mm256_shuffle_epi8(sub, idx.b);
        r.a = j == 0 ? la : _mm256_xor_si256(r.a, la);
        r.b = j == 0 ? lb : _mm256_xor_si256(r.b, lb);
        KeepInRegister(r.a);
        KeepInRegister(r.b);
    }
    return r;
}

inline Pair XorBoth(Pair x, Pair y) {
    return {_mm256_xor_si256(x.a, y.a), _mm256_xor_si256(x.b, y.b)};
}

inline Pair AddsBoth(Pair x, uint8_t bias) {
    const __m256i b = _mm256_set1_epi8(static_cast<char>(bias));
    return {_mm256_adds_epu8(x.a, b), _mm256_adds_epu8(x.b, b)};
}

// Maps both vectors through the first N sub-tables of the plan.
template <int N>
inline Pair Map(const MapPlan& plan, Pair x) {
    constexpr int kLow = N < kLowSubTables ? N : kLowSubTables;
    constexpr int kHigh = N - kLow;
    const __m256i tail = _mm256_set1_epi8(static_cast<char>(plan.tailValue));
    if constexpr (N == 0) {
        (void)x;
        return {tail, tail};
    } else {
        // The two groups are independent chains, joined at the end.
        constexpr uint8_t kLowBias = static_cast<uint8_t>(128 - 16 * kLow);
        Pair r = LookUpGroup<kLow>(plan.lanes, kLowBias != 0 ? AddsBoth(x, kLowBias) : x);
        if constexpr (kHigh > 0) {
            constexpr uint8_t kHighBias = static_cast<uint8_t>(128 - 16 * kHigh);
            const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
            Pair high = {_mm256_xor_si256(x.a, flip), _mm256_xor_si256(x.b, flip)};
            if constexpr (kHighBias != 0) high = AddsBoth(high, kHighBias);
            r = XorBoth(r, LookUpGroup<kHigh>(plan.lanes + kLow, high));
        }
        if constexpr (N < kSubTables) r = XorBoth(r, Pair{tail, tail});
        return r;
    }
}

// Each step (64 pixels, 80 for a whole table) is read whole before any of it
// is written: with the destination at or before the source, every byte is
// read before the sequential order would overwrite it.
template <bool Stream>
inline void StoreStep(uint8_t* dst, __m256i v) {
    if constexpr (Stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst), v);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
}

template <int N, bool Stream = false>
void MapSpanWith(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    size_t i = 0;
    if constexpr (N == kSubTables && !Stream) {
        // A whole table keeps the vector pipes busy while the integer pipes
        // idle: 16 more pixels per step go through plain lookups there. They
        // are loaded with the vectors, before any store of the step.
        const uint8_t* table = plan.table;
        constexpr size_t kScalar = 16;
        for (; i + 2 * kVector + kScalar <= count; i += 2 * kVector + kScalar) {
            const Pair x = {
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + kVector))};
            uint64_t words[kScalar / 8];
            memcpy(words, src + i + 2 * kVector, kScalar);
            const Pair r = Map<N>(plan, x);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r.a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + kVector), r.b);
            uint8_t* out = dst + i + 2 * kVector;
            for (size_t k = 0; k < kScalar; ++k)
                out[k] = table[(words[k / 8] >> (8 * (k % 8))) & 0xff];
        }
    }
    for (; i + 2 * kVector <= count; i += 2 * kVector) {
        const Pair x = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + kVector))};
        const Pair r = Map<N>(plan, x);
        StoreStep<Stream>(dst + i, r.a);
        StoreStep<Stream>(dst + i + kVector, r.b);
    }
    if (i < count) {
        // The last pixels go through a local block rather than an overlapping
        // vector, which would map pixels already written in place a second time.
        alignas(kVector) uint8_t block[2 * kVector] = {};
        const size_t rest = count - i;
        memcpy(block, src + i, rest);
        const Pair x = {_mm256_load_si256(reinterpret_cast<const __m256i*>(block)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(block + kVector))};
        const Pair r = Map<N>(plan, x);
        _mm256_store_si256(reinterpret_cast<__m256i*>(block), r.a);
        _mm256_store_si256(reinterpret_cast<__m256i*>(block + kVector), r.b);
        memcpy(dst + i, block, rest);
    }
}

using PlannedFn = void (*)(const uint8_t*, uint8_t*, size_t, const MapPlan&);

constexpr PlannedFn kBySubTables[kSubTables + 1] = {
    MapSpanWith<0>,  MapSpanWith<1>,  MapSpanWith<2>,  MapSpanWith<3>,  MapSpanWith<4>,
    MapSpanWith<5>,  MapSpanWith<6>,  MapSpanWith<7>,  MapSpanWith<8>,  MapSpanWith<9>,
    MapSpanWith<10>, MapSpanWith<11>, MapSpanWith<12>, MapSpanWith<13>, MapSpanWith<14>,
    MapSpanWith<15>, MapSpanWith<16>,
};

// Only the sets that may stream are instantiated; the rest are never chosen.
constexpr PlannedFn kStreamingBySubTables[kSubTables + 1] = {
    MapSpanWith<0, true>,
    MapSpanWith<1, true>,
    MapSpanWith<2, true>,
    MapSpanWith<3, true>,
    MapSpanWith<4, true>,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Streaming stores bypass the cache and skip the read for ownership of each
// destination line: one memory transfer per byte instead of two. Measured on
// a Zen 4 with a 32 MiB L3, for the kernels that keep pace with memory (the
// ramp, and a table of two sub-tables): 12 to 25 % faster at 12 MP, 12 to
// 20 % at 50 MP, and up to 10 to 15 % slower at 2, 4 and 8 MP, where the
// plane stays in the cache for whoever reads it next. Seven sub-tables are
// bound by the lookups and gained nothing; the whole table would lose its
// plain lookups beside the vectors, which do not keep the stores aligned, and
// was slower. Four sub-tables is the bound of the cheap kernels.
constexpr uint64_t kStreamFromPlaneBytes = uint64_t{10} << 20;
constexpr int kStreamMaxSubTables = 4;

// In place the destination lines are read anyway, so there is no read for
// ownership to save, and streaming only pushes out lines the sum pass has
// just brought in: 6 to 30 % slower in the same runs.
bool StreamsStores(const uint8_t* src, const uint8_t* dst, const MapPlan& plan) {
    return src != dst && plan.planeBytes >= kStreamFromPlaneBytes;
}

// Runs Map on the span, with streaming stores from the first 32-byte
// boundary of the destination on. The head goes first, so the order of the
// steps stays ascending; the fence orders the streamed bytes before
// whatever the caller does next.
template <typename Map>
void WithStreamingStores(const uint8_t* src, uint8_t* dst, size_t count, Map map) {
    size_t head = (kVector - reinterpret_cast<uintptr_t>(dst) % kVector) % kVector;
    if (head > count) head = count;
    map(src, dst, head, std::false_type{});
    map(src + head, dst + head, count - head, std::true_type{});
    _mm_sfence();
}

void MapPlannedAvx2(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    const int n = SubTablesNeeded(plan.tailStart);
    if (n <= kStreamMaxSubTables && StreamsStores(src, dst, plan)) {
        WithStreamingStores(
            src, dst, count, [&](const uint8_t* s, uint8_t* d, size_t c, auto stream) {
                (decltype(stream)::value ? kStreamingBySubTables : kBySubTables)[n](s, d, c, plan);
            });
        return;
    }
    kBySubTables[n](src, dst, count, plan);
}

// ---- Ramp ----------------------------------------------------------------------

// min(255, (x * M) >> 16) with M = 65536 q + f, f below 65536: x q + ((x f)
// >> 16) in 16-bit lanes, which vpmullw and vpmulhuw give exactly. A ramp
// plan's q is at most 3, so the sum stays below 32768 and the signed
// saturation of the pack is the clamp to 255.
struct Ramp {
    __m256i whole;
    __m256i fraction;
};

inline __m256i RampVector(const Ramp& ramp, __m256i x) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_unpacklo_epi8(x, zero);
    const __m256i hi = _mm256_unpackhi_epi8(x, zero);
    const __m256i rlo =
        _mm256_add_epi16(_mm256_mullo_epi16(lo, ramp.whole), _mm256_mulhi_epu16(lo, ramp.fraction));
    const __m256i rhi =
        _mm256_add_epi16(_mm256_mullo_epi16(hi, ramp.whole), _mm256_mulhi_epu16(hi, ramp.fraction));
    // The unpacks and the pack both work within 128-bit lanes: the order comes back.
    return _mm256_packus_epi16(rlo, rhi);
}

// Steps of 64 pixels, each read whole before any of it is written (see MapSpanWith).
template <bool Stream>
void MapRampWith(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    const Ramp ramp = {_mm256_set1_epi16(static_cast<short>(plan.rampMultiplier >> 16)),
                       _mm256_set1_epi16(static_cast<short>(plan.rampMultiplier & 0xffff))};
    size_t i = 0;
    for (; i + 2 * kVector <= count; i += 2 * kVector) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + kVector));
        StoreStep<Stream>(dst + i, RampVector(ramp, a));
        StoreStep<Stream>(dst + i + kVector, RampVector(ramp, b));
    }
    if (i < count) {
        alignas(kVector) uint8_t block[2 * kVector] = {};
        const size_t rest = count - i;
        memcpy(block, src + i, rest);
        const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(block));
        const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(block + kVector));
        _mm256_store_si256(reinterpret_cast<__m256i*>(block), RampVector(ramp, a));
        _mm256_store_si256(reinterpret_cast<__m256i*>(block + kVector), RampVector(ramp, b));
        memcpy(dst + i, block, rest);
    }
}

}  // namespace

// Also the AVX-512 set's ramp.
void MapRampAvx2(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    if (StreamsStores(src, dst, plan)) {
        WithStreamingStores(src, dst, count,
                            [&](const uint8_t* s, uint8_t* d, size_t c, auto stream) {
                                MapRampWith<decltype(stream)::value>(s, d, c, plan);
                            });
        return;
    }
    MapRampWith<false>(src, dst, count, plan);
}

bool ToneEntriesAvx2(float baseGain, float exponent, float gain, uint8_t* table,
                     int32_t* undecided) {
    return ToneEntriesVector(baseGain, exponent, gain, table, undecided);
}

// ---- Identity copy ------------------------------------------------------------

namespace {

// Four vectors loaded before any is stored, streamed; the rest of the span
// (under 128 bytes) through memmove.
void CopyStreaming(const uint8_t* src, uint8_t* dst, size_t count) {
    size_t i = 0;
    for (; i + 4 * kVector <= count; i += 4 * kVector) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + kVector));
        const __m256i c =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 2 * kVector));
        const __m256i d =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 3 * kVector));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i), a);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i + kVector), b);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i + 2 * kVector), c);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i + 3 * kVector), d);
    }
    memmove(dst + i, src + i, count - i);
}

}  // namespace

// A separate destination of 10 MiB or more is written with streaming
// stores, like the maps' (glibc's memmove streams only above a threshold of
// its own, a few hundred MiB on a large L3); below, the platform's memmove,
// which leaves the plane in the cache for whoever reads it next. Each step
// is loaded whole before it is stored, so the copy is exact wherever a span
// kernel is (a destination at or before the source).
void CopySpanAvx2(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan) {
    if (!StreamsStores(src, dst, plan)) {
        memmove(dst, src, count);
        return;
    }
    WithStreamingStores(src, dst, count, [](const uint8_t* s, uint8_t* d, size_t c, auto stream) {
        if (decltype(stream)::value)
            CopyStreaming(s, d, c);
        else
            memmove(d, s, c);
    });
}

namespace {
constexpr KernelSet kAvx2 = {"avx2",      SumSpanAvx2,     PrepareMapAvx2, MapPlannedAvx2,
                             MapRampAvx2, ToneEntriesAvx2, CopySpanAvx2,   PreparePlaneMapAvx2};
}  // namespace

const KernelSet& Avx2Kernels() {
    return kAvx2;
}

}  // namespace Kernels
}  // namespace Vorn
