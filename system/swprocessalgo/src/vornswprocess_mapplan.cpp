// The plan every kernel set starts from: what the finished tone table is.
//
// The classification looks at the 256 entries the call built and at nothing
// else, so it is exact by construction: a table is taken for the identity or
// a ramp only when every one of its entries is what that form gives.
#include "vornswprocess_kernels.h"

namespace Vorn {
namespace Kernels {

namespace {

constexpr uint32_t kRampShift = 16;
// Multipliers from here up give 255 for every x >= 1, a table that is
// constant from entry 1: the lookups' constant tail covers it.
constexpr uint32_t kRampMultiplierLimit = 1u << 24;
// A ramp that saturates this early costs the lookups fewer sub-tables than
// the arithmetic costs (a quarter of the table on AVX2, one block on NEON).
// It also bounds a ramp plan's multiplier: entry 64 is below 255, so the
// multiplier is below 255 x 1024 < 1 << 18, which the kernels rely on.
constexpr int32_t kRampMinTailStart = 65;

bool IsIdentity(const uint8_t* table) {
    for (int x = 0; x < kTableSize; ++x)
        if (table[x] != x) return false;
    return true;
}

uint32_t RampEntry(uint32_t x, uint32_t multiplier) {
    const uint32_t value = (x * multiplier) >> kRampShift;
    return value < 255 ? value : 255;
}

// Smallest multiplier M with (x * M) >> 16 >= entry.
uint32_t LowerBound(uint32_t entry, uint32_t x) {
    return ((entry << kRampShift) + x - 1) / x;
}

// Finds the smallest M with table[x] == RampEntry(x, M) for every x.
//
// Entry x allows the multipliers of an interval, and RampEntry(x, M) grows
// with M, so the multipliers that fit the whole table form the intersection
// of the 256 intervals. M starts at one entry's lower bound and every pass
// raises it to the largest lower bound of the entries it still leaves too
// low; an entry that comes out too high cannot be mended by a larger M, and
// then there is no ramp. Every raise satisfies at least one more entry for
// good, so there are at most 256 passes; a ramp takes one or two. The largest
// lower bound of a pass is found by comparing fractions, with one division
// at its end.
bool FindRampMultiplier(const uint8_t* table, int32_t tailStart, uint32_t* multiplier) {
    if (table[0] != 0) return false;
    // Start from the first entry of the constant tail: for a ramp that
    // saturates there, its lower bound is the tightest of all.
    const uint32_t start = tailStart > 0 ? static_cast<uint32_t>(tailStart) : 1;
    uint32_t m = LowerBound(table[start], start);
    for (;;) {
        if (m >= kRampMultiplierLimit) return false;
        // The largest entry / x among the entries left too low.
        uint32_t needEntry = 0;
        uint32_t needX = 1;
        for (uint32_t x = 1; x < kTableSize; ++x) {
            const uint32_t want = table[x];
            const uint32_t got = RampEntry(x, m);
            if (got > want) return false;
            if (got < want && want * needX > needEntry * x) {
                needEntry = want;
                needX = x;
            }
        }
        if (needEntry == 0) break;
        m = LowerBound(needEntry, needX);
    }
    *multiplier = m;
    return true;
}

}  // namespace

int32_t ConstantTailStart(const uint8_t* table) {
    int32_t start = kTableSize - 1;
    while (start > 0 && table[start - 1] == table[kTableSize - 1]) --start;
    return start;
}

void PrepareMapCommon(const uint8_t* table, MapPlan* plan) {
    plan->table = table;
    plan->tailStart = ConstantTailStart(table);
    plan->tailValue = table[kTableSize - 1];
    plan->planeBytes = 0;
    plan->rampMultiplier = 0;
    uint32_t multiplier = 0;
    if (IsIdentity(table)) {
        // Also the ramp of multiplier 1 << 16, for kernels that take it as one.
        plan->kind = MapKind::Identity;
        plan->rampMultiplier = 1u << kRampShift;
    } else if (plan->tailStart >= kRampMinTailStart &&
             FindRampMultiplier(table, plan->tailStart, &multiplier)) {
        plan->kind = MapKind::Ramp;
        plan->rampMultiplier = multiplier;
    } else {
        plan->kind = MapKind::Lookup;
    }
}

}  // namespace Kernels
}  // namespace Vorn
