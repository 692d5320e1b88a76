// The one place that chooses the kernel set.
//
// The choice is made on first use, not at load: the library runs no code when
// it is loaded (no constructors, no ifunc resolvers). The chosen set is
// published through one atomic pointer that starts out null by constant
// initialisation. Threads that race on the first call compute the same answer
// and store the same pointer, and the sets themselves are constants, so a
// relaxed load is all a call pays.
#include <atomic>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "vornswprocess_kernels.h"

namespace Vorn {
namespace Kernels {

namespace {

std::atomic<const KernelSet*> gActiveKernels{nullptr};

// The reference and at most two vector sets per architecture.
constexpr size_t kMaxSupported = 3;

#if defined(__x86_64__)
// Extended control register 0: which register state the OS saves on a
// context switch. YMM registers are usable only when it saves both the SSE
// (bit 1) and the AVX (bit 2) state.
uint64_t ReadXcr0() {
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}

// cpuid directly rather than the compiler's CPU model, whose initialiser is
// a load-time constructor.
bool CpuRunsAvx2() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool osSavesState = (ecx & bit_OSXSAVE) != 0;
    const bool hasAvx = (ecx & bit_AVX) != 0;
    if (!osSavesState || !hasAvx) return false;
    constexpr uint64_t kSseAndAvxState = 0x6;
    if ((ReadXcr0() & kSseAndAvxState) != kSseAndAvxState) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_AVX2) != 0;
}

// AVX-512 F, BW and VBMI on top of AVX2, with the OS saving the opmask
// registers (XCR0 bit 5), the upper halves of ZMM0-15 (bit 6) and ZMM16-31
// (bit 7) besides the SSE and AVX state.
bool CpuRunsAvx512() {
    if (!CpuRunsAvx2()) return false;
    constexpr uint64_t kZmmState = 0xe6;
    if ((ReadXcr0() & kZmmState) != kZmmState) return false;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0 && (ecx & bit_AVX512VBMI) != 0;
}
#endif

const KernelSet* ChooseKernels() {
    const KernelSet* sets[kMaxSupported];
    const size_t count = SupportedKernels(sets, kMaxSupported);
    return sets[count - 1];
}

}  // namespace

const KernelSet& ActiveKernels() {
    const KernelSet* set = gActiveKernels.load(std::memory_order_relaxed);
    if (set == nullptr) {
        set = ChooseKernels();
        gActiveKernels.store(set, std::memory_order_relaxed);
    }
    return *set;
}

void ForceKernelsForTesting(const KernelSet* set) {
    gActiveKernels.store(set, std::memory_order_relaxed);
}

// The reference first, the fastest last.
size_t SupportedKernels(const KernelSet** sets, size_t capacity) {
    const KernelSet* found[kMaxSupported];
    size_t count = 0;
    found[count++] = &ScalarKernels();
#if defined(__x86_64__)
    if (CpuRunsAvx2()) found[count++] = &Avx2Kernels();
    if (CpuRunsAvx512()) found[count++] = &Avx512Kernels();
#endif
#if defined(__aarch64__)
    // Advanced SIMD is part of every 64-bit ARM core.
    found[count++] = &NeonKernels();
#endif
    for (size_t i = 0; i < count && i < capacity; ++i) sets[i] = found[i];
    return count;
}

}  // namespace Kernels
}  // namespace Vorn
