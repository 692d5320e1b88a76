// The tone tables of both GTM flavours: the definition with one powf per
// entry, and the build that gives the same table with far fewer calls.
//
// The fast build relies on one property of the platform's powf, not on its
// algorithm: it is faithful, returning one of the two floats around the true
// power, and so the power itself wherever that is a float (the C libraries
// the library runs on document errors below one ulp). Each entry is then
// decided without powf in three ways:
//   - an exponent of exactly 1 gives the base itself, a base of 0 gives 0
//     and a base of 1 gives 1: those powers are floats;
//   - otherwise the active kernel set bounds the power (ToneEntriesVector)
//     and gives the entry where every value powf may return gives the same;
//   - every other entry, and every table with a non-finite gain or exponent,
//     takes the platform's powf itself.
// So the table is what the platform's powf gives, on every platform, while
// a table of the adaptive flavour or of a common fixed gamma calls powf for
// none or a handful of its entries.
#include "vornswprocess_tonetable.h"

#include <math.h>

#include "vornswprocess_kernels.h"

namespace Vorn {
namespace ToneTable {

namespace {

constexpr float kFullScale = 255.0f;

// A scaled value as a table entry: lowered to at most 255 (IEEE minNum: a
// NaN gives 255), then the low byte of its truncation to a signed 32-bit
// integer, anything below that range counting as its smallest value.
// Clamping first keeps the conversion defined.
inline uint8_t EntryOf(float scaled) {
    const float clamped = scaled < kFullScale ? scaled : kFullScale;
    constexpr float kInt32Min = -2147483648.0f;
    const int32_t whole = clamped < kInt32Min ? INT32_MIN : static_cast<int32_t>(clamped);
    return static_cast<uint8_t>(static_cast<uint32_t>(whole) & 0xFFu);
}

inline float AdaptiveBase(float gain, int x) {
    return (gain * static_cast<float>(x)) / kFullScale;
}

inline float FixedBase(int x) {
    return static_cast<float>(x) / kFullScale;
}

bool IsFinite(float v) {
    return v - v == 0.0f;
}

// The powers that are floats whatever powf computes: base^1, 0^e, 1^e.
bool ExactPower(float base, float exponent, float* power) {
    if (exponent == 1.0f) {
        *power = base;
        return true;
    }
    if (base == 0.0f || base == 1.0f) {
        *power = base;
        return true;
    }
    return false;
}

// The kernel's domain: positive normal bases.
bool KernelTakes(float base) {
    return base >= 0x1p-126f && base <= 0x1.fffffep127f;
}

// Fills table[x] = EntryOf(gain powf(base[x], exponent) 255) for every x, with
// gain 1 for the adaptive flavour (gain x P is then P itself).
void BuildFromBases(const float* base, float exponent, float gain, uint8_t* table) {
    constexpr int n = Kernels::kTableSize;
    if (!IsFinite(exponent) || !(exponent > 0.0f) || !IsFinite(gain)) {
        for (int x = 0; x < n; ++x)
            table[x] = EntryOf((gain * powf(base[x], exponent)) * kFullScale);
        return;
    }
    if (exponent == 1.0f) {
        for (int x = 0; x < n; ++x) table[x] = EntryOf((gain * base[x]) * kFullScale);
        return;
    }
    float kernelBase[n];
    uint8_t undecided[n];
    for (int x = 0; x < n; ++x) kernelBase[x] = KernelTakes(base[x]) ? base[x] : 0.5f;
    Kernels::ActiveKernels().toneEntries(kernelBase, n, exponent, gain, table, undecided);
    for (int x = 0; x < n; ++x) {
        float power;
        if (ExactPower(base[x], exponent, &power)) {
            table[x] = EntryOf((gain * power) * kFullScale);
        } else if (undecided[x] != 0 || !KernelTakes(base[x])) {
            table[x] = EntryOf((gain * powf(base[x], exponent)) * kFullScale);
        }
    }
}

}  // namespace

void BuildAdaptive(float gain, float gamma, uint8_t* table) {
    const float exponent = 1.0f / gamma;
    float base[Kernels::kTableSize];
    for (int x = 0; x < Kernels::kTableSize; ++x) base[x] = AdaptiveBase(gain, x);
    BuildFromBases(base, exponent, 1.0f, table);
}

void BuildFixed(float gain, float exponent, uint8_t* table) {
    float base[Kernels::kTableSize];
    for (int x = 0; x < Kernels::kTableSize; ++x) base[x] = FixedBase(x);
    BuildFromBases(base, exponent, gain, table);
}

void BuildAdaptiveWithPowf(float gain, float gamma, uint8_t* table) {
    const float exponent = 1.0f / gamma;
    for (int x = 0; x < Kernels::kTableSize; ++x)
        table[x] = EntryOf(powf(AdaptiveBase(gain, x), exponent) * kFullScale);
}

void BuildFixedWithPowf(float gain, float exponent, uint8_t* table) {
    for (int x = 0; x < Kernels::kTableSize; ++x)
        table[x] = EntryOf((gain * powf(FixedBase(x), exponent)) * kFullScale);
}

}  // namespace ToneTable
}  // namespace Vorn
