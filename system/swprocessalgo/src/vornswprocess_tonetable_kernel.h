// The vector part of the tone-table build, included by each kernel-set file
// and compiled with that file's flags. Everything here has internal linkage,
// so no code built for one instruction set is shared with another.
//
// For each entry it bounds the power t = base^exponent, and so every value a
// faithful powf may return for it (one of the two floats around t, and t
// itself when t is a float), and gives the entry when all those values give
// the same one; otherwise it marks the entry for the platform's powf.
//
// The bound. base is a positive normal float b = 2^k m, m in [sqrt(1/2),
// sqrt(2)]. With r = (m - 1) / (m + 1), |r| <= 0.1716, ln m = 2 atanh r =
// 2 (r + r^3/3 + ... + r^11/11) + R with |R| / |2 atanh r| <= r^12 / 13 /
// (1 - r^2) < 2^-34.2; the double-precision evaluation (r, Horner in r^2, the
// scale to log2) adds below 2^-49 relatively. Since |log2 m| <= 1/2 and k = 0
// or |k + log2 m| >= 1/2, L = k + log2 m comes out within |L| 2^-34.1, and
// y = exponent L within |y| 2^-34. y is at most 64 (the caller keeps the
// powers below 2^64) and clamped to at least -200; in range its
// error is at most 200 2^-34 + 2^-44 < 2^-26.3 (the clamp's roundings), a
// relative error below 2^-26.8 in 2^y.
// 2^y = 2^n e^z, n = rint(y), z = (y - n) ln 2, |z| <= 0.3466, with the
// Taylor polynomial of degree 8: truncation below |z|^9 / 9! / (1 - |z|/10)
// / e^-|z| < 2^-31.7 relatively, Horner's rounding below 16 2^-53 e^|z| /
// e^-|z| < 2^-47. In all, the double d is within 2^-26.7 of t relatively,
// and the interval d (1 -+ 2^-24) holds t with a margin of 2^2.7.
//
// Below 2^-200 (y clamped) t is under the smallest subnormal float, and the
// floats around it are 0 and 2^-149, which the interval of the clamped d
// holds. Powers of 2^64 and more (never reached by the flavours, whose
// powers are below 10) are left to powf by the caller. The rounding of y to
// n needs round-to-nearest, the mode every call runs in.
#ifndef VORN_SWPROCESS_TONETABLE_KERNEL_H
#define VORN_SWPROCESS_TONETABLE_KERNEL_H

#include <stdint.h>
#include <string.h>

namespace Vorn {
namespace Kernels {
namespace {

// Lanes per step: a file may set VORN_TONE_LANES before including this
// header (the AVX2 file takes 8, one YMM register of floats, the AVX-512 file
// 16, one ZMM register); the compiler splits vectors wider than the target's
// registers.
#ifndef VORN_TONE_LANES
#define VORN_TONE_LANES 4
#endif
constexpr int kToneLanes = VORN_TONE_LANES;

typedef double ToneVd __attribute__((vector_size(8 * VORN_TONE_LANES)));
typedef int64_t ToneVl __attribute__((vector_size(8 * VORN_TONE_LANES)));
typedef float ToneVf __attribute__((vector_size(4 * VORN_TONE_LANES)));
typedef int32_t ToneVi __attribute__((vector_size(4 * VORN_TONE_LANES)));

// The relative half-width of the interval put around the approximation.
constexpr double kToneBound = 0x1p-24;

inline ToneVf SelectF(ToneVi mask, ToneVf yes, ToneVf no) {
    return (ToneVf)(((ToneVi)yes & mask) | ((ToneVi)no & ~mask));
}

// y = e log2(base) for positive normal bases (see the bound above), raised
// to at least -200.
inline void ExponentOfTwo(ToneVf base, const ToneVd& e, ToneVd* y) {
    const ToneVd one = ToneVd{} + 1.0;
    const ToneVi bits = (ToneVi)base;
    // b = 2^k m with m in [sqrt(1/2), sqrt(2)].
    ToneVi k = ((bits >> 23) & 0xFF) - 127;
    ToneVi mantissa = (bits & 0x007FFFFF) | 0x3F800000;
    const ToneVi high = mantissa > 0x3FB504F3;  // m > sqrt(2): halve m
    mantissa -= high & 0x00800000;
    k -= high;  // high is -1 where set
    const ToneVd m = __builtin_convertvector((ToneVf)mantissa, ToneVd);
    const ToneVd r = (m - one) / (m + one);
    const ToneVd r2 = r * r;
    ToneVd s = one * (1.0 / 11.0);
    s = s * r2 + 1.0 / 9.0;
    s = s * r2 + 1.0 / 7.0;
    s = s * r2 + 1.0 / 5.0;
    s = s * r2 + 1.0 / 3.0;
    s = s * r2 + 1.0;
    // log2 b = k + 2 atanh(r) / ln 2.
    const ToneVd log2b = __builtin_convertvector(k, ToneVd) + (s * r) * 2.8853900817779268;
    // y raised to at least -200 as ((y + 200) + |y + 200|) / 2 - 200, without
    // a comparison (whose 64-bit masks some targets build lane by lane); the
    // two roundings move y by at most 2^-44.
    const ToneVd shiftedUp = e * log2b + 200.0;
    const ToneVd magnitude = (ToneVd)((ToneVl)shiftedUp & INT64_MAX);
    *y = (shiftedUp + magnitude) * 0.5 - 200.0;
}

// The floats [lo, hi] holding every value a faithful powf may return for a
// power 2^y (y from ExponentOfTwo, at most 64).
inline void PowerInterval(const ToneVd& y, ToneVf* lo, ToneVf* hi) {
    const ToneVd one = ToneVd{} + 1.0;
    // 2^y = 2^n e^z. Adding 1.5 2^52 rounds y to the integer n, which then
    // sits in the low bits of the sum.
    const ToneVd shifted = y + 0x1.8p52;
    const ToneVd n = shifted - 0x1.8p52;
    const ToneVd z = (y - n) * 0.69314718055994531;
    ToneVd p = one * (1.0 / 40320.0);
    p = p * z + 1.0 / 5040.0;
    p = p * z + 1.0 / 720.0;
    p = p * z + 1.0 / 120.0;
    p = p * z + 1.0 / 24.0;
    p = p * z + 1.0 / 6.0;
    p = p * z + 0.5;
    p = p * z + 1.0;
    p = p * z + 1.0;
    const ToneVl scale = ((ToneVl)shifted - (ToneVl)(one * 0x1.8p52) + 1023) << 52;
    const ToneVd d = p * (ToneVd)scale;
    // From the float below the one nearest to d (1 - bound) to the float
    // above the one nearest to d (1 + bound): a float or two wider than
    // needed, which saves finding on which side the nearest lies.
    const ToneVi loBits = (ToneVi) __builtin_convertvector(d * (1.0 - kToneBound), ToneVf);
    const ToneVi hiBits = (ToneVi) __builtin_convertvector(d * (1.0 + kToneBound), ToneVf);
    *lo = (ToneVf)((loBits - 1) & (loBits > 0));  // 0 stays 0
    *hi = (ToneVf)(hiBits + 1);
}

// The entry of each power P in the operators' single precision:
// trunc(min((gain P) 255, 255)), below the 32-bit range its smallest value.
// Every step is monotonic in P.
inline ToneVi EntryOfPower(ToneVf gain, ToneVf power) {
    const ToneVf full = ToneVf{} + 255.0f;
    const ToneVf low = ToneVf{} - 2147483648.0f;
    ToneVf s = (gain * power) * full;
    s = SelectF(s < full, s, full);
    s = SelectF(s > low, s, low);
    return __builtin_convertvector(s, ToneVi);
}

// All 256 entries of a table: base x = (baseGain x) / 255 and entry x =
// trunc(min((gain base^exponent) 255, 255)), as the flavours define them
// (adaptive: baseGain the gain, gain 1; fixed: baseGain 1, the gain), for a
// finite exponent above 0, a finite gain, and bases whose powers stay below
// 2^64. Writes every entry it decides and sets undecided[x] to nonzero for
// the others, where the values a faithful powf may return give different
// entries or the base is not a positive normal float; returns whether there
// is any.
inline bool ToneEntriesVector(float baseGain, float exponent, float gain, uint8_t* table,
                              int32_t* undecided) {
    const ToneVf gainV = ToneVf{} + gain;
    const ToneVf half = ToneVf{} + 0.5f;
    const ToneVd e = ToneVd{} + static_cast<double>(exponent);
    // The bases, computed as the flavours compute them.
    float bases[256];
    {
        const ToneVf baseGainV = ToneVf{} + baseGain;
        const ToneVf fullScale = ToneVf{} + 255.0f;
        ToneVf x = {};
        for (int j = 0; j < kToneLanes; ++j) x[j] = static_cast<float>(j);
        for (int i = 0; i < 256; i += kToneLanes, x += static_cast<float>(kToneLanes)) {
            const ToneVf base = (baseGainV * x) / fullScale;
            memcpy(bases + i, &base, sizeof(base));
        }
    }
    // In three passes rather than one: each step is a long chain of
    // dependent operations, and shorter loops let the core overlap more steps.
    double exponents[256];
    const bool exponentIsOne = exponent == 1.0f;
    if (!exponentIsOne) {
        for (int i = 0; i < 256; i += kToneLanes) {
            ToneVf base;
            memcpy(&base, bases + i, sizeof(base));
            const ToneVi normal = (base >= 0x1p-126f) & (base <= 0x1.fffffep127f);
            ToneVd y;
            ExponentOfTwo(SelectF(normal, base, half), e, &y);
            memcpy(exponents + i, &y, sizeof(y));
        }
    }
    int32_t entries[256];
    ToneVi any = {};
    for (int i = 0; i < 256; i += kToneLanes) {
        ToneVf base;
        memcpy(&base, bases + i, sizeof(base));
        ToneVf lo = base;
        ToneVf hi = base;
        ToneVi differ = {};
        if (!exponentIsOne) {
            // base^1 = base, 0^e = 0 and 1^e = 1 are floats: powf gives them.
            const ToneVi exact = (base == 0.0f) | (base == 1.0f);
            const ToneVi normal = (base >= 0x1p-126f) & (base <= 0x1.fffffep127f);
            ToneVd y;
            memcpy(&y, exponents + i, sizeof(y));
            ToneVf pLo, pHi;
            PowerInterval(y, &pLo, &pHi);
            lo = SelectF(exact, base, pLo);
            hi = SelectF(exact, base, pHi);
            differ = ~(normal | exact);
        }
        const ToneVi entryLo = EntryOfPower(gainV, lo);
        differ |= entryLo != EntryOfPower(gainV, hi);
        memcpy(entries + i, &entryLo, sizeof(entryLo));
        memcpy(undecided + i, &differ, sizeof(differ));
        any |= differ;
    }
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(entries[i]);
    int32_t anyLane = 0;
    for (int j = 0; j < kToneLanes; ++j) anyLane |= any[j];
    return anyLane != 0;
}

}  // namespace
}  // namespace Kernels
}  // namespace Vorn

#endif  // VORN_SWPROCESS_TONETABLE_KERNEL_H
