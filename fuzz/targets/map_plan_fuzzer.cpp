// Fuzz target of the map plans: a tone table of the input's choosing,
// prepared as the library prepares it and mapped under every kernel set this
// CPU runs, against the plain table lookup.
//
// Two promises are checked. The library's map of the plane equals the
// reference loop, whatever the table (that is what the plan check
// guarantees). And a set's own preparation, before that check, claims a form
// only when the table has it: a false claim is a fault of the search even
// though the check would catch it.
//
// Input layout (short inputs read as zeros):
//   0..255  the tone table
//   256     width - 1 (1 to 256)
//   257     height - 1, low 3 bits (1 to 8)
//   258     stride - width, low 4 bits; bit 4 places the output in place
//   259     misalignment of the planes from a 64-byte boundary, low 6 bits
//   260..   pixels, repeated to fill the input plane
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "vornswprocess_kernels.h"

namespace {

using Vorn::Kernels::KernelSet;
using Vorn::Kernels::MapKind;
using Vorn::Kernels::MapPlan;

constexpr size_t kTable = 256;
constexpr size_t kGeometry = kTable;
constexpr size_t kPixels = kGeometry + 4;
constexpr size_t kAlign = 64;

uint8_t ByteAt(const uint8_t* data, size_t size, size_t at) {
    return at < size ? data[at] : 0;
}

// The claim of a set's own preparation, checked against the table itself.
void CheckClaim(const KernelSet& set, const uint8_t* table) {
    MapPlan plan;
    set.prepareMap(table, &plan);
    for (uint32_t x = 0; x < kTable; ++x) {
        uint32_t form = table[x];
        if (plan.kind == MapKind::Identity) form = x;
        if (plan.kind == MapKind::Ramp) {
            form = (x * plan.rampMultiplier) >> 16;
            form = form < 255 ? form : 255;
        }
        if (form != table[x]) abort();
    }
    if (plan.tailStart < 0 || plan.tailStart > 255 || plan.tailValue != table[kTable - 1]) abort();
    for (int32_t x = plan.tailStart; x < 256; ++x)
        if (table[x] != plan.tailValue) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t table[kTable];
    for (size_t x = 0; x < kTable; ++x) table[x] = ByteAt(data, size, x);
    const int32_t width = ByteAt(data, size, kGeometry) + 1;
    const int32_t height = (ByteAt(data, size, kGeometry + 1) & 7) + 1;
    const uint8_t layout = ByteAt(data, size, kGeometry + 2);
    const int32_t stride = width + (layout & 15);
    const bool inPlace = (layout & 16) != 0;
    const size_t misalignment = ByteAt(data, size, kGeometry + 3) & (kAlign - 1);

    const size_t planeBytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    std::vector<uint8_t> source(planeBytes);
    const size_t pixelCount = size > kPixels ? size - kPixels : 0;
    for (size_t i = 0; i < planeBytes; ++i)
        source[i] = pixelCount > 0 ? data[kPixels + i % pixelCount] : static_cast<uint8_t>(i);

    // The reference: the plain lookup, pixel by pixel.
    std::vector<uint8_t> want = source;
    Vorn::Kernels::ReferenceMapPlane(source.data(), want.data(), width, height, stride, table);

    const KernelSet* sets[8];
    const size_t count = Vorn::Kernels::SupportedKernels(sets, 8);
    std::vector<uint8_t> arena(2 * planeBytes + 2 * kAlign + misalignment);
    for (size_t s = 0; s < count && s < 8; ++s) {
        CheckClaim(*sets[s], table);
        // The planes at the chosen misalignment, the output right after the input.
        const uintptr_t raw = reinterpret_cast<uintptr_t>(arena.data());
        uint8_t* src = arena.data() + (kAlign - raw % kAlign) % kAlign + misalignment;
        uint8_t* dst = inPlace ? src : src + planeBytes;
        memcpy(src, source.data(), planeBytes);
        if (!inPlace) memcpy(dst, source.data(), planeBytes);
        Vorn::Kernels::ForceKernelsForTesting(sets[s]);
        Vorn::Kernels::MapPlane(src, dst, width, height, stride, table);
        Vorn::Kernels::ForceKernelsForTesting(nullptr);
        if (memcmp(dst, want.data(), planeBytes) != 0) abort();
        if (!inPlace && memcmp(src, source.data(), planeBytes) != 0) abort();
    }
    return 0;
}
