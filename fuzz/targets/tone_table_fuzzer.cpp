// Fuzz target of the tone tables: a gain and a gamma of the input's choosing,
// the table of each flavour built with few powf calls under every kernel set
// this CPU runs, against the table of one powf per entry. Any difference is
// a fault of the power's bound.
//
// Input layout (short inputs read as zeros):
//   0..3   gain, 4..7 gamma: little-endian float bits, taken as they are when
//          bit 0 of byte 8 is set
//   8      otherwise both come from the bytes as numbers of the range callers
//          use: gamma 2^(-6 .. 6) and gain 2^(-4 .. 4), negative when bit 1 is
//          set, and bytes 9..11 move the gamma by up to +-127 ulps
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "vornswprocess_kernels.h"
#include "vornswprocess_tonetable.h"

namespace {

uint8_t ByteAt(const uint8_t* data, size_t size, size_t at) {
    return at < size ? data[at] : 0;
}

float FloatAt(const uint8_t* data, size_t size, size_t at) {
    const uint32_t bits =
        uint32_t{ByteAt(data, size, at)} | uint32_t{ByteAt(data, size, at + 1)} << 8 |
        uint32_t{ByteAt(data, size, at + 2)} << 16 | uint32_t{ByteAt(data, size, at + 3)} << 24;
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// A number from 0 to 1 out of 32 bits of the input.
float Unit(const uint8_t* data, size_t size, size_t at) {
    uint32_t bits;
    const float raw = FloatAt(data, size, at);
    memcpy(&bits, &raw, sizeof(bits));
    return static_cast<float>(bits >> 8) / 16777216.0f;
}

void Check(float gain, float gamma) {
    uint8_t fast[256], slow[256];
    Vorn::ToneTable::BuildFixed(gain, 1.0f / gamma, fast);
    Vorn::ToneTable::BuildFixedWithPowf(gain, 1.0f / gamma, slow);
    if (memcmp(fast, slow, sizeof(fast)) != 0) abort();
    Vorn::ToneTable::BuildAdaptive(gain, gamma, fast);
    Vorn::ToneTable::BuildAdaptiveWithPowf(gain, gamma, slow);
    if (memcmp(fast, slow, sizeof(fast)) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t mode = ByteAt(data, size, 8);
    float gain = FloatAt(data, size, 0);
    float gamma = FloatAt(data, size, 4);
    if ((mode & 1) == 0) {
        gamma = std::exp2(Unit(data, size, 4) * 12.0f - 6.0f);
        gain = std::exp2(Unit(data, size, 0) * 8.0f - 4.0f) * ((mode & 2) != 0 ? -1.0f : 1.0f);
        const int ulps = static_cast<int8_t>(ByteAt(data, size, 9));
        for (int i = 0; i < (ulps < 0 ? -ulps : ulps); ++i)
            gamma = std::nextafter(gamma, ulps < 0 ? 0.0f : 1e30f);
    }
    const Vorn::Kernels::KernelSet* sets[8];
    const size_t count = Vorn::Kernels::SupportedKernels(sets, 8);
    for (size_t s = 0; s < count; ++s) {
        Vorn::Kernels::ForceKernelsForTesting(sets[s]);
        Check(gain, gamma);
        Vorn::Kernels::ForceKernelsForTesting(nullptr);
    }
    return 0;
}
