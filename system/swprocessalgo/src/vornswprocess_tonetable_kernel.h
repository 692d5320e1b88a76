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
// y = exponent L within |y| 2^-34. y is clamped to [-200, 127]; in range its
// error is at most 200 2^-34 = 2^-26.4, a relative error of 2^-26.9 in 2^y.
// 2^y = 2^n e^z, n = rint(y), z = (y - n) ln 2, |z| <= 0.3466, with the
// Taylor polynomial of degree 8: truncation below |z|^9 / 9! / (1 - |z|/10)
// / e^-|z| < 2^-31.7 relatively, Horner's rounding below 16 2^-53 e^|z| /
// e^-|z| < 2^-47. In all, the double d is within 2^-26.7 of t relatively,
// and the interval d (1 -+ 2^-24) holds t with a margin of 2^2.7.
//
// Below 2^-200 (y clamped) t is under the smallest subnormal float, and the
// floats around it are 0 and 2^-149, just those the clamped d gives. A y
// above 127 (never reached by the flavours, whose powers are below 10) is
// left to powf. The rounding of y to n needs round-to-nearest, the mode every
// call runs in.
#ifndef VORN_SWPROCESS_TONETABLE_KERNEL_H
#define VORN_SWPROCESS_TONETABLE_KERNEL_H

#include <stdint.h>
#include <string.h>

namespace Vorn {
namespace Kernels {
namespace {

typedef double ToneV4d __attribute__((vector_size(32)));
typedef int64_t ToneV4l __attribute__((vector_size(32)));
typedef float ToneV4f __attribute__((vector_size(16)));
typedef int32_t ToneV4i __attribute__((vector_size(16)));

// The relative half-width of the interval put around the approximation.
constexpr double kToneBound = 0x1p-24;

// Entries 4 i .. 4 i + 3 of `count` (a multiple of 4). `base` holds positive
// normal floats other than 1; exponent is finite, positive and not 1; gain
// is finite (1 for the adaptive flavour, where gain x P is P itself). The
// entry is trunc(min((gain P) 255, 255)) as the operators compute it, for
// each P the power may be; undecided[i] is 1 where those disagree.
inline void ToneEntriesVector(const float* base, int count, float exponent, float gain,
                              uint8_t* table, uint8_t* undecided) {
    const ToneV4d one = {1.0, 1.0, 1.0, 1.0};
    const ToneV4d e = one * static_cast<double>(exponent);
    const ToneV4f gainV = {gain, gain, gain, gain};
    const ToneV4f full = {255.0f, 255.0f, 255.0f, 255.0f};
    const ToneV4f low = {-2147483648.0f, -2147483648.0f, -2147483648.0f, -2147483648.0f};
    for (int i = 0; i < count; i += 4) {
        ToneV4i bits;
        memcpy(&bits, base + i, sizeof(bits));
        // b = 2^k m with m in [sqrt(1/2), sqrt(2)].
        ToneV4i k = ((bits >> 23) & 0xFF) - 127;
        ToneV4i mantissa = (bits & 0x007FFFFF) | 0x3F800000;
        const ToneV4i high = mantissa > 0x3FB504F3;  // m > sqrt(2): halve m
        mantissa -= high & 0x00800000;
        k -= high;  // high is -1 where set
        ToneV4f mf;
        memcpy(&mf, &mantissa, sizeof(mf));
        const ToneV4d m = __builtin_convertvector(mf, ToneV4d);
        const ToneV4d r = (m - one) / (m + one);
        const ToneV4d r2 = r * r;
        ToneV4d s = one * (1.0 / 11.0);
        s = s * r2 + 1.0 / 9.0;
        s = s * r2 + 1.0 / 7.0;
        s = s * r2 + 1.0 / 5.0;
        s = s * r2 + 1.0 / 3.0;
        s = s * r2 + 1.0;
        // log2 b = k + 2 atanh(r) / ln 2.
        const ToneV4d log2b = __builtin_convertvector(k, ToneV4d) + (s * r) * 2.8853900817779268;
        ToneV4d y = e * log2b;
        const ToneV4l tooLarge = y > 127.0;
        const ToneV4l tooSmall = y < -200.0;
        y = (ToneV4d)(((ToneV4l)y & ~tooSmall) | ((ToneV4l)(one * -200.0) & tooSmall));
        y = (ToneV4d)((ToneV4l)y & ~tooLarge);
        // 2^y = 2^n e^z.
        const ToneV4d n = (y + 0x1.8p52) - 0x1.8p52;
        const ToneV4d z = (y - n) * 0.69314718055994531;
        ToneV4d p = one * (1.0 / 40320.0);
        p = p * z + 1.0 / 5040.0;
        p = p * z + 1.0 / 720.0;
        p = p * z + 1.0 / 120.0;
        p = p * z + 1.0 / 24.0;
        p = p * z + 1.0 / 6.0;
        p = p * z + 0.5;
        p = p * z + 1.0;
        p = p * z + 1.0;
        const ToneV4l scale = (__builtin_convertvector(n, ToneV4l) + 1023) << 52;
        const ToneV4d d = p * (ToneV4d)scale;
        const ToneV4d lo = d * (1.0 - kToneBound);
        const ToneV4d hi = d * (1.0 + kToneBound);
        // The floats a faithful powf may return: from the float at or below lo
        // to the float at or above hi (both positive).
        ToneV4f pLo = __builtin_convertvector(lo, ToneV4f);
        ToneV4f pHi = __builtin_convertvector(hi, ToneV4f);
        const ToneV4l loAbove = __builtin_convertvector(pLo, ToneV4d) > lo;
        const ToneV4l hiBelow = __builtin_convertvector(pHi, ToneV4d) < hi;
        ToneV4i loBits, hiBits;
        memcpy(&loBits, &pLo, sizeof(loBits));
        memcpy(&hiBits, &pHi, sizeof(hiBits));
        loBits += __builtin_convertvector(loAbove, ToneV4i);  // one float down
        hiBits -= __builtin_convertvector(hiBelow, ToneV4i);  // one float up
        memcpy(&pLo, &loBits, sizeof(pLo));
        memcpy(&pHi, &hiBits, sizeof(pHi));
        // The entry of both ends, in the operators' single precision. Each
        // step is monotonic in P, so equal ends mean the same entry for every
        // P between them.
        ToneV4f sLo = (gainV * pLo) * full;
        ToneV4f sHi = (gainV * pHi) * full;
        sLo = (ToneV4f)(((ToneV4i)sLo & (sLo < full)) | ((ToneV4i)full & ~(sLo < full)));
        sHi = (ToneV4f)(((ToneV4i)sHi & (sHi < full)) | ((ToneV4i)full & ~(sHi < full)));
        sLo = (ToneV4f)(((ToneV4i)sLo & (sLo > low)) | ((ToneV4i)low & ~(sLo > low)));
        sHi = (ToneV4f)(((ToneV4i)sHi & (sHi > low)) | ((ToneV4i)low & ~(sHi > low)));
        const ToneV4i eLo = __builtin_convertvector(sLo, ToneV4i);
        const ToneV4i eHi = __builtin_convertvector(sHi, ToneV4i);
        const ToneV4i differ = (eLo != eHi) | __builtin_convertvector(tooLarge, ToneV4i);
        for (int j = 0; j < 4; ++j) {
            table[i + j] = static_cast<uint8_t>(static_cast<uint32_t>(eLo[j]) & 0xFFu);
            undecided[i + j] = static_cast<uint8_t>(differ[j] & 1);
        }
    }
}

}  // namespace
}  // namespace Kernels
}  // namespace Vorn

#endif  // VORN_SWPROCESS_TONETABLE_KERNEL_H
