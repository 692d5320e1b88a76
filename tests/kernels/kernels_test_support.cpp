/*
 * Builds the inputs of the kernel tests and helps report their failures. A PlaneArena turns a
 * Geometry and a seed into one random buffer: it measures the plane, sizes the arena, aligns its
 * base, fills it and only then places source and destination. DestinationMask later replays the
 * destination's rows, so a test can tell pixels from guard bytes. The table builders are plain
 * per-entry loops.
 */
#include "kernels_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace VornKernelsTest {

namespace {
constexpr size_t kGuard = 96;
constexpr size_t kAlign = 64;

// Lowest and one-past-highest offset of the plane's pixels from its buffer.
void Extent(const Geometry& g, int64_t* low, int64_t* high) {
    // Widened before multiplying, so large strides do not overflow. Height 4, stride -20 and width
    // 13 give a last row at -60, hence low -60, high 13 and an extent of 73 bytes.
    const int64_t lastRow = static_cast<int64_t>(g.height - 1) * g.stride;
    *low = std::min<int64_t>(0, lastRow);
    *high = std::max<int64_t>(0, lastRow) + g.width;
}
}  // namespace

std::vector<const KernelSet*> SupportedSets() {
    const KernelSet* sets[8];
    const size_t count = Vorn::Kernels::SupportedKernels(sets, 8);
    // The cap keeps the copy inside the array even if the returned count exceeds 8.
    return std::vector<const KernelSet*>(sets, sets + std::min<size_t>(count, 8));
}

std::string SetName(const KernelSet* set) {
    return set->name;
}

std::string Describe(const Geometry& g) {
    std::ostringstream out;
    out << "width " << g.width << " height " << g.height << " stride " << g.stride
        << " misalignment " << g.misalignment << " destination ";
    switch (g.destination) {
        case Geometry::Destination::Separate: out << "separate"; break;
        case Geometry::Destination::InPlace: out << "in place"; break;
        case Geometry::Destination::Shifted:
            out << "src" << (g.shift < 0 ? "" : "+") << g.shift;
            break;
    }
    return out.str();
}

PlaneArena::PlaneArena(const Geometry& g, uint32_t seed) : g_(g) {
    int64_t low = 0, high = 0;
    Extent(g, &low, &high);
    const size_t extent = static_cast<size_t>(high - low);
    // Reserved at both ends of the arena, since a shift may move the destination either way.
    const size_t shiftRoom = g.destination == Geometry::Destination::Shifted
                                 ? static_cast<size_t>(g.shift < 0 ? -g.shift : g.shift)
                                 : 0;
    const size_t separateRoom =
        g.destination == Geometry::Destination::Separate ? extent + kGuard : 0;
    size_ = kGuard + shiftRoom + kAlign + extent + separateRoom + shiftRoom + kGuard;
    storage_.resize(size_ + kAlign);
    const uintptr_t raw = reinterpret_cast<uintptr_t>(storage_.data());
    // Rounds up to a 64-byte boundary within the kAlign spare bytes: a remainder of 16 adds 48,
    // and the outer modulo makes a remainder of 0 add nothing. The pointer stays valid only while
    // storage_ is not reallocated.
    base_ = storage_.data() + (kAlign - raw % kAlign) % kAlign;
    std::mt19937 rng(seed);
    // Four bytes per draw: the large planes hold tens of millions.
    for (size_t i = 0; i < size_; i += 4) {
        const uint32_t word = rng();
        // The second condition cuts the last word short when size_ is not a multiple of 4.
        for (size_t k = 0; k < 4 && i + k < size_; ++k)
            base_[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    const size_t lowest = kGuard + shiftRoom + g.misalignment;
    // Src() is row 0, which a negative stride puts above the lowest byte; with low at -60 it
    // starts 60 bytes higher.
    srcOffset_ = lowest + static_cast<size_t>(-low);
    switch (g.destination) {
        case Geometry::Destination::Separate: dstOffset_ = srcOffset_ + extent + kGuard; break;
        case Geometry::Destination::InPlace: dstOffset_ = srcOffset_; break;
        case Geometry::Destination::Shifted:
            dstOffset_ = static_cast<size_t>(static_cast<int64_t>(srcOffset_) + g.shift);
            break;
    }
}

std::vector<bool> PlaneArena::DestinationMask() const {
    std::vector<bool> mask(size_, false);
    // An empty plane owns no bytes, so the mask stays all false.
    if (g_.width < 1 || g_.height < 1) return mask;
    for (int32_t r = 0; r < g_.height; ++r) {
        const int64_t row = static_cast<int64_t>(dstOffset_) + static_cast<int64_t>(r) * g_.stride;
        for (int32_t c = 0; c < g_.width; ++c) mask[static_cast<size_t>(row + c)] = true;
    }
    return mask;
}

std::vector<uint8_t> RandomTable(std::mt19937& rng) {
    std::vector<uint8_t> table(256);
    for (auto& v : table) v = static_cast<uint8_t>(rng());
    return table;
}

std::vector<uint8_t> TableWithTail(std::mt19937& rng, int tailStart, uint8_t tailValue) {
    std::vector<uint8_t> table = RandomTable(rng);
    for (int i = tailStart; i < 256; ++i) table[static_cast<size_t>(i)] = tailValue;
    // XOR with a nonzero constant always changes the value (255 becomes 165), so the tail starts
    // exactly at tailStart. At 0 there is no entry before it to adjust.
    if (tailStart > 0 && table[static_cast<size_t>(tailStart - 1)] == tailValue)
        table[static_cast<size_t>(tailStart - 1)] = static_cast<uint8_t>(tailValue ^ 0x5a);
    return table;
}

std::vector<uint8_t> IdentityTable() {
    std::vector<uint8_t> table(256);
    for (int x = 0; x < 256; ++x) table[static_cast<size_t>(x)] = static_cast<uint8_t>(x);
    return table;
}

// The multiplier is a factor scaled by 65536: 131072 doubles, so 100 gives 200 and 200 is capped
// at 255. The 32-bit product does not wrap for multipliers up to 16843009.
std::vector<uint8_t> RampTable(uint32_t multiplier) {
    std::vector<uint8_t> table(256);
    for (uint32_t x = 0; x < 256; ++x)
        table[x] = static_cast<uint8_t>(std::min<uint32_t>(255, (x * multiplier) >> 16));
    return table;
}

// Entries truncated toward zero; the scaled values are at most 255 and, for
// the gains used here, never negative.
std::vector<uint8_t> AdaptiveTable(float mean) {
    // The floor of 1 avoids dividing by zero. A mean of 40 gives gain 2.5 and gamma 1.2; a mean of
    // 0 gives 100, cut to 10, and gamma 1.4.
    const float luma = mean > 1.0f ? mean : 1.0f;
    float gain = 100.0f / luma;
    gain = gain < 1.0f ? 1.0f : (gain > 10.0f ? 10.0f : gain);
    const float gamma = gain > 3.0f ? 1.4f : gain > 2.0f ? 1.2f : gain > 1.5f ? 1.1f : 1.0f;
    const float exponent = 1.0f / gamma;
    std::vector<uint8_t> table(256);
    for (int x = 0; x < 256; ++x) {
        // The gain is applied before the power here, but after it in FixedTable. The product is
        // rounded before the division, so regrouping could change entries.
        const float power = std::pow((gain * static_cast<float>(x)) / 255.0f, exponent);
        table[static_cast<size_t>(x)] =
            static_cast<uint8_t>(static_cast<int32_t>(std::fmin(power * 255.0f, 255.0f)));
    }
    return table;
}

std::vector<uint8_t> FixedTable(float gamma, float gain) {
    const float exponent = 1.0f / gamma;
    std::vector<uint8_t> table(256);
    for (int x = 0; x < 256; ++x) {
        const float power = std::pow(static_cast<float>(x) / 255.0f, exponent);
        table[static_cast<size_t>(x)] =
            static_cast<uint8_t>(static_cast<int32_t>(std::fmin(gain * power * 255.0f, 255.0f)));
    }
    return table;
}

// When one vector is a prefix of the other, the result is the shorter length; -1 needs equal sizes
// too.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace VornKernelsTest
