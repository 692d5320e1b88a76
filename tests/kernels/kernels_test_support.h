// Shared helpers of the kernel tests: the kernel sets to test, planes laid
// out in one arena with guard bytes around them, and tone tables.
#ifndef VORN_KERNELS_TEST_SUPPORT_H
#define VORN_KERNELS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vornswprocess_kernels.h"

namespace VornKernelsTest {

using Vorn::Kernels::KernelSet;

// Every set this CPU runs, the reference included.
std::vector<const KernelSet*> SupportedSets();
std::string SetName(const KernelSet* set);

}  // namespace VornKernelsTest

namespace Vorn {
namespace Kernels {
// Names the set in test parameters.
inline void PrintTo(const KernelSet* set, std::ostream* os) {
    *os << set->name;
}
}  // namespace Kernels
}  // namespace Vorn

namespace VornKernelsTest {

// Forces a set for the lifetime of the object, then goes back to the CPU's choice.
class ScopedKernels {
public:
    explicit ScopedKernels(const KernelSet* set) { Vorn::Kernels::ForceKernelsForTesting(set); }
    ~ScopedKernels() { Vorn::Kernels::ForceKernelsForTesting(nullptr); }
    ScopedKernels(const ScopedKernels&) = delete;
    ScopedKernels& operator=(const ScopedKernels&) = delete;
};

// Where the planes lie in an arena.
struct Geometry {
    int32_t width;
    int32_t height;
    int32_t stride;
    size_t misalignment;  // of the source plane's lowest byte from a 64-byte boundary
    enum class Destination { Separate, InPlace, Shifted } destination;
    int64_t shift;  // dst - src when Shifted
};
std::string Describe(const Geometry& g);

// One arena of random bytes holding the source and the destination plane,
// with guard bytes before, between and after them. Two arenas built from the
// same geometry and seed hold the same bytes at the same alignment.
class PlaneArena {
public:
    PlaneArena(const Geometry& g, uint32_t seed);
    PlaneArena(const PlaneArena&) = delete;
    PlaneArena& operator=(const PlaneArena&) = delete;

    uint8_t* Src() { return base_ + srcOffset_; }
    uint8_t* Dst() { return base_ + dstOffset_; }
    // The whole arena, guard bytes included.
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(base_, base_ + size_); }
    // True for the arena bytes that belong to the destination plane.
    std::vector<bool> DestinationMask() const;

private:
    Geometry g_;
    std::vector<uint8_t> storage_;
    uint8_t* base_;
    size_t size_;
    size_t srcOffset_;
    size_t dstOffset_;
};

// Tone tables. A random table, and one whose entries are all `tailValue`
// from `tailStart` up while the entry before differs.
std::vector<uint8_t> RandomTable(std::mt19937& rng);
std::vector<uint8_t> TableWithTail(std::mt19937& rng, int tailStart, uint8_t tailValue);

// The identity, and min(255, (x * multiplier) >> 16).
std::vector<uint8_t> IdentityTable();
std::vector<uint8_t> RampTable(uint32_t multiplier);
// Tables as the GTM flavours build them: the adaptive one for a mean luma,
// the fixed one for a gamma and a gain.
std::vector<uint8_t> AdaptiveTable(float mean);
std::vector<uint8_t> FixedTable(float gamma, float gain);

// Index of the first differing byte, or -1.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace VornKernelsTest

#endif  // VORN_KERNELS_TEST_SUPPORT_H
