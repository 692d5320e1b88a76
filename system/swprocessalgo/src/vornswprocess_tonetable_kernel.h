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
// The scaled integers. The flavours' bases are b = (g x) / 255 in float, x
// = 0 .. 255, so for a positive normal g up to 2^64 and an exponent up to
// 2^12 (every table of the adaptive flavour, every fixed one of a common
// gamma) the logarithm needs no series per entry:
// log2 b = log2 g + log2(x / 255) + log2(1 + delta), where 1 + delta is the
// two roundings of b, |delta| <= 2^-23 + 2^-48 wherever b is normal.
// - log2 g once, by the series above carried to r^21 (truncation below
//   2^-58 relatively): within 2^-50.4 relatively of log2 m, and with k
//   (|k| <= 127) rounded once, within 2^-45.9.
// - log2(x / 255) from kLog2OfFullScaleFraction, the nearest doubles
//   (within 2^-51).
// - delta = (255 b - g x) / (g x): 255 b and g x are exact in double and
//   within a factor 1 + 2^-22 of each other, so their difference is exact;
//   multiplying it by 1 / g and 1 / x, each rounded, gives delta within
//   2^-50.9 relatively, below 2^-73 absolutely.
// - log2(1 + delta) taken as delta / ln 2, within delta^2 / (2 ln 2) /
//   (1 - |delta|) < 2^-46.4.
// - the two additions round by at most 2 2^-53 136 < 2^-44.9.
// L comes out within 2^-43.6 absolutely, and y = e L within 2^12 2^-43.6 +
// 2^-53 2^19.1 < 2^-31.3, the clamp (below) included: a relative error
// below 2^-31.8 in 2^y. With the exponential's, d is within 2^-30.7 of t, a
// margin of 2^6.7.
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

#include "vornswprocess_tonetable_log2.h"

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

// y raised to at least -200 as ((y + 200) + |y + 200|) / 2 - 200, without a
// comparison (whose 64-bit masks some targets build lane by lane); the two
// roundings move y by at most 2^-44.
inline void RaiseToMinus200(const ToneVd& y, ToneVd* raised) {
    const ToneVd shiftedUp = y + 200.0;
    const ToneVd magnitude = (ToneVd)((ToneVl)shiftedUp & INT64_MAX);
    *raised = (shiftedUp + magnitude) * 0.5 - 200.0;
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
    RaiseToMinus200(e * log2b, y);
}

// The bound's integers 1 / x (0 for x = 0, which keeps delta of the base 0
// at 0), rounded once each when the library is compiled.
struct ToneInverses {
    double of[256];
};
constexpr ToneInverses MakeToneInverses() {
    ToneInverses inverses{};
    for (int x = 1; x < 256; ++x) inverses.of[x] = 1.0 / x;
    return inverses;
}
alignas(64) constexpr ToneInverses kToneInverses = MakeToneInverses();

// log2 of a positive normal float: the series of ExponentOfTwo carried to
// r^21, once per table (see the bound of the scaled integers).
inline double Log2OfNormal(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    int k = static_cast<int>((bits >> 23) & 0xFF) - 127;
    uint32_t mantissaBits = (bits & 0x007FFFFF) | 0x3F800000;
    if (mantissaBits > 0x3FB504F3) {  // m > sqrt(2): halve m
        mantissaBits -= 0x00800000;
        k += 1;
    }
    float mantissa;
    memcpy(&mantissa, &mantissaBits, sizeof(mantissa));
    const double m = mantissa;
    const double r = (m - 1.0) / (m + 1.0);
    const double r2 = r * r;
    const double inverseOdd[] = {1.0 / 21.0, 1.0 / 19.0, 1.0 / 17.0, 1.0 / 15.0,
                                 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0,  1.0 / 7.0,
                                 1.0 / 5.0,  1.0 / 3.0,  1.0};
    double s = 0.0;
    for (const double c : inverseOdd) s = s * r2 + c;
    return static_cast<double>(k) + (s * r) * 2.8853900817779268;
}

// Whether the bases (g x) / 255 of baseGain g take the scaled integers' way
// with this exponent (see the bound).
inline bool ScaledIntegersApply(float baseGain, float exponent) {
    return baseGain >= 0x1p-126f && baseGain <= 0x1p64f && exponent <= 4096.0f;
}

// y = e log2(base) for the bases (g x) / 255, x = first .. first + lanes - 1,
// raised to at least -200, where ScaledIntegersApply. Lanes whose base is
// not normal get a finite y of no meaning.
inline void ExponentOfTwoOfScaledIntegers(ToneVf base, int first, double gain, double log2Gain,
                                          double inverseGain, const ToneVd& e, ToneVd* y) {
    ToneVd x, log2Fraction, inverseX;
    for (int j = 0; j < kToneLanes; ++j) x[j] = static_cast<double>(first + j);
    memcpy(&log2Fraction, kLog2OfFullScaleFraction + first, sizeof(log2Fraction));
    memcpy(&inverseX, kToneInverses.of + first, sizeof(inverseX));
    const ToneVd b = __builtin_convertvector(base, ToneVd);
    const ToneVd difference = b * 255.0 - x * gain;  // exact
    const ToneVd delta = (difference * inverseGain) * inverseX;
    const ToneVd log2b = (log2Gain + log2Fraction) + delta * 1.4426950408889634;
    RaiseToMinus200(e * log2b, y);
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

// Where the steps of bases of at least 1 begin, when the gain is at least
// 1 (256 otherwise). The power of such a base is at least 1 and so is every
// value a faithful powf returns for it, since 1 is a float; with the gain,
// the entry is then 255. The bases (g x) / 255 never decrease with x for a
// positive g (both roundings are monotonic) and are never 1 or more for any
// other g, so a step's first base decides the step. The adaptive flavour's
// bases reach 1 at x = 255 / gain: the brighter part of a dim frame's table
// takes no power at all.
inline int EndOfPowersBelowOne(const float* bases, float gain) {
    int end = 256;
    if (!(gain >= 1.0f)) return end;
    while (end > 0 && bases[end - kToneLanes] >= 1.0f) end -= kToneLanes;
    return end;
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
    int32_t entries[256];
    if (exponent == 1.0f) {
        // base^1 = base is a float: powf gives it, and the base its entry.
        const ToneVi none = {};
        for (int i = 0; i < 256; i += kToneLanes) {
            ToneVf base;
            memcpy(&base, bases + i, sizeof(base));
            const ToneVi entry = EntryOfPower(gainV, base);
            memcpy(entries + i, &entry, sizeof(entry));
            memcpy(undecided + i, &none, sizeof(none));
        }
        for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(entries[i]);
        return false;
    }
    // In three passes rather than one: each step is a long chain of
    // dependent operations, and shorter loops let the core overlap more steps.
    const int end = EndOfPowersBelowOne(bases, gain);
    double exponents[256];
    if (ScaledIntegersApply(baseGain, exponent)) {
        const double gainD = baseGain;
        const double log2Gain = Log2OfNormal(baseGain);
        const double inverseGain = 1.0 / gainD;
        for (int i = 0; i < end; i += kToneLanes) {
            ToneVf base;
            memcpy(&base, bases + i, sizeof(base));
            ToneVd y;
            ExponentOfTwoOfScaledIntegers(base, i, gainD, log2Gain, inverseGain, e, &y);
            memcpy(exponents + i, &y, sizeof(y));
        }
    } else {
        for (int i = 0; i < end; i += kToneLanes) {
            ToneVf base;
            memcpy(&base, bases + i, sizeof(base));
            const ToneVi normal = (base >= 0x1p-126f) & (base <= 0x1.fffffep127f);
            ToneVd y;
            ExponentOfTwo(SelectF(normal, base, half), e, &y);
            memcpy(exponents + i, &y, sizeof(y));
        }
    }
    ToneVi any = {};
    for (int i = 0; i < end; i += kToneLanes) {
        ToneVf base;
        memcpy(&base, bases + i, sizeof(base));
        // 0^e = 0 and 1^e = 1 are floats: powf gives them.
        const ToneVi exact = (base == 0.0f) | (base == 1.0f);
        const ToneVi normal = (base >= 0x1p-126f) & (base <= 0x1.fffffep127f);
        ToneVd y;
        memcpy(&y, exponents + i, sizeof(y));
        ToneVf pLo, pHi;
        PowerInterval(y, &pLo, &pHi);
        const ToneVf lo = SelectF(exact, base, pLo);
        const ToneVf hi = SelectF(exact, base, pHi);
        const ToneVi entryLo = EntryOfPower(gainV, lo);
        const ToneVi differ = ~(normal | exact) | (entryLo != EntryOfPower(gainV, hi));
        memcpy(entries + i, &entryLo, sizeof(entryLo));
        memcpy(undecided + i, &differ, sizeof(differ));
        any |= differ;
    }
    // Powers of at least 1: the power 1 gives their entry.
    const ToneVi entryOfOne = EntryOfPower(gainV, ToneVf{} + 1.0f);
    const ToneVi none = {};
    for (int i = end; i < 256; i += kToneLanes) {
        memcpy(entries + i, &entryOfOne, sizeof(entryOfOne));
        memcpy(undecided + i, &none, sizeof(none));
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
