// The tone tables of both GTM flavours: the definition with one powf per
// entry, and the build that gives the same table with far fewer calls.
//
// The fast build relies on one property of the platform's powf, not on its
// algorithm: it is faithful, returning one of the two floats around the true
// power, and so the power itself wherever that is a float (the C libraries
// the library runs on document errors below one ulp). Each entry is then
// decided without powf in two ways, by the active kernel set
// (ToneEntriesVector):
//   - an exponent of exactly 1 gives the base itself, a base of 0 gives 0
//     and a base of 1 gives 1: those powers are floats;
//   - otherwise the set bounds the power and gives the entry where every
//     value powf may return gives the same one.
// Every other entry, and every table with a non-finite gain or exponent,
// takes the platform's powf itself.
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

bool IsFinite(float v) {
    return v - v == 0.0f;
}

// The entry x of both flavours: base (baseGain x) / 255, entry
// EntryOf((gain powf(base, exponent)) 255), with baseGain the adaptive gain
// and gain 1 (gain x P is then P itself), or baseGain 1 (the product is x
// itself) and the fixed gain.
uint8_t EntryWithPowf(float baseGain, float exponent, float gain, int x) {
    const float base = (baseGain * static_cast<float>(x)) / kFullScale;
    return EntryOf((gain * powf(base, exponent)) * kFullScale);
}

void Build(float baseGain, float exponent, float gain, uint8_t* table) {
    constexpr int n = Kernels::kTableSize;
    // The kernels bound powers below 2^64: every base is at most baseGain
    // (x = 255), so baseGain up to 2^64 with an exponent up to 1 (the
    // adaptive flavour, baseGain at most 10), or bases up to 1 (the fixed
    // flavour) with any exponent.
    const bool powersInRange = baseGain <= 1.0f || (exponent <= 1.0f && baseGain <= 0x1p64f);
    if (!IsFinite(exponent) || !(exponent > 0.0f) || !IsFinite(gain) || !powersInRange) {
        for (int x = 0; x < n; ++x) table[x] = EntryWithPowf(baseGain, exponent, gain, x);
        return;
    }
    int32_t undecided[n];
    if (!Kernels::ActiveKernels().toneEntries(baseGain, exponent, gain, table, undecided)) return;
    for (int x = 0; x < n; ++x)
        if (undecided[x] != 0) table[x] = EntryWithPowf(baseGain, exponent, gain, x);
}

}  // namespace

void BuildAdaptive(float gain, float gamma, uint8_t* table) {
    Build(gain, 1.0f / gamma, 1.0f, table);
}

void BuildFixed(float gain, float exponent, uint8_t* table) {
    Build(1.0f, exponent, gain, table);
}

void BuildAdaptiveWithPowf(float gain, float gamma, uint8_t* table) {
    const float exponent = 1.0f / gamma;
    for (int x = 0; x < Kernels::kTableSize; ++x) {
        const float base = (gain * static_cast<float>(x)) / kFullScale;
        table[x] = EntryOf(powf(base, exponent) * kFullScale);
    }
}

void BuildFixedWithPowf(float gain, float exponent, uint8_t* table) {
    for (int x = 0; x < Kernels::kTableSize; ++x) {
        const float base = static_cast<float>(x) / kFullScale;
        table[x] = EntryOf((gain * powf(base, exponent)) * kFullScale);
    }
}

}  // namespace ToneTable
}  // namespace Vorn
