// The plan every kernel set starts from: what the finished tone table is.
//
// The classification looks at the 256 entries the call built and at nothing
// else. A plan is a promise that a shortcut gives the bytes of the table, and
// the promise is kept by construction, not by trusting the search: before a
// plane is mapped, the kernel that will run the plan maps all 256 values, and
// a plan that does not give back the table is dropped for the plain lookups.
#include <string.h>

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

struct Tables {
    // Every pixel value once, in order: the identity table, and the input on
    // which a plan is checked.
    uint8_t identity[kTableSize];
    // ceil(2^32 / x), for dividing by x with a multiplication (see LowerBound).
    // 64 bits wide: for x = 1 it is 2^32 itself.
    uint64_t reciprocal[kTableSize];
};

constexpr Tables MakeTables() {
    Tables t{};
    for (int x = 0; x < kTableSize; ++x) {
        t.identity[x] = static_cast<uint8_t>(x);
        t.reciprocal[x] = x == 0 ? 0 : ((uint64_t{1} << 32) + x - 1) / x;
    }
    return t;
}

// Constant-initialised: no code runs at load.
constexpr Tables kTables = MakeTables();

bool IsIdentity(const uint8_t* table) {
    return memcmp(table, kTables.identity, kTableSize) == 0;
}

// Smallest multiplier M with (x * M) >> 16 >= entry, for x from 1 to 255:
// ceil(entry * 65536 / x) as floor(n * ceil(2^32 / x) / 2^32) with
// n = entry * 65536 + x - 1. That is exact while n * (x ceil(2^32 / x) - 2^32)
// stays below 2^32, and n < 255 * 65536 + 255 keeps it so for every x. The
// product n * ceil(2^32 / x) is below 2^24 * 2^32 and fits in 64 bits.
uint32_t LowerBound(uint32_t entry, uint32_t x) {
    const uint64_t n = (uint64_t{entry} << kRampShift) + x - 1;
    return static_cast<uint32_t>((n * kTables.reciprocal[x]) >> 32);
}

// Consecutive entries of a ramp below its tail differ by q or q + 1 for one
// q: a cheap necessary test that turns a curve away after a few entries,
// before the exact search.
bool StepsAreEven(const uint8_t* table, int32_t tailStart) {
    // In chunks of 16 steps without a branch inside, which the compiler can
    // turn into a few vector operations, and an early answer after each.
    constexpr int32_t kChunk = 16;
    int lowest = 255;
    int highest = -255;
    for (int32_t first = 1; first < tailStart; first += kChunk) {
        const int32_t end = first + kChunk < tailStart ? first + kChunk : tailStart;
        for (int32_t x = first; x < end; ++x) {
            const int step = table[x] - table[x - 1];
            lowest = step < lowest ? step : lowest;
            highest = step > highest ? step : highest;
        }
        if (highest - lowest > 1) return false;
    }
    return true;
}

// Finds the smallest M with table[x] == min(255, (x * M) >> 16) for every x.
//
// Entry x allows the multipliers of an interval, and (x * M) >> 16 grows
// with M, so the multipliers that fit the whole table form the intersection
// of the 256 intervals. M starts at one entry's lower bound, and every pass
// raises it to the largest lower bound of the entries it leaves too low; an
// entry that comes out too high cannot be mended by a larger M, and then
// there is no ramp. Every raise satisfies at least one more entry for good,
// so there are at most 256 passes; a ramp takes one or two.
bool FindRampMultiplier(const uint8_t* table, int32_t tailStart, uint32_t* multiplier) {
    if (table[0] != 0) return false;
    // Start from the first entry of the constant tail: for a ramp that
    // saturates there, its lower bound is the tightest of all.
    const uint32_t start = tailStart > 0 ? static_cast<uint32_t>(tailStart) : 1;
    uint32_t m = LowerBound(table[start], start);
    for (;;) {
        if (m >= kRampMultiplierLimit) return false;
        uint32_t tooHigh = 0;
        uint32_t raise = m;
        for (uint32_t x = 1; x < kTableSize; ++x) {
            const uint32_t want = table[x];
            uint32_t got = (x * m) >> kRampShift;
            got = got < 255 ? got : 255;
            tooHigh |= got > want ? 1u : 0u;
            const uint32_t need = got < want ? LowerBound(want, x) : 0;
            raise = need > raise ? need : raise;
        }
        if (tooHigh != 0) return false;
        if (raise == m) break;
        m = raise;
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
    PrepareMapCommon(table, plan, true);
}

void PrepareMapCommon(const uint8_t* table, MapPlan* plan, bool findRamp) {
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
    } else if (findRamp && plan->tailStart >= kRampMinTailStart &&
               StepsAreEven(table, plan->tailStart) &&
               FindRampMultiplier(table, plan->tailStart, &multiplier)) {
        plan->kind = MapKind::Ramp;
        plan->rampMultiplier = multiplier;
    } else {
        plan->kind = MapKind::Lookup;
    }
}

MapPlannedFn MapperOf(const KernelSet& kernels, const MapPlan& plan) {
    switch (plan.kind) {
        case MapKind::Ramp: return kernels.mapRamp;
        case MapKind::Reference: return ScalarKernels().mapPlanned;
        case MapKind::Identity:
        case MapKind::Lookup: break;
    }
    return kernels.mapPlanned;
}

bool PlanGivesTable(const KernelSet& kernels, const MapPlan& plan) {
    // The identity is found by comparing the whole table with it, and its
    // copy is exact wherever a kernel is; the reference is the definition.
    if (plan.kind == MapKind::Identity || plan.kind == MapKind::Reference) return true;
    // A kernel maps each pixel on its own, so mapping every value once
    // shows what it gives for any plane.
    uint8_t mapped[kTableSize];
    MapperOf(kernels, plan)(kTables.identity, mapped, kTableSize, plan);
    return memcmp(mapped, plan.table, kTableSize) == 0;
}

void PrepareMap(const KernelSet& kernels, const uint8_t* table, MapPlan* plan) {
    kernels.prepareMap(table, plan);
    if (!PlanGivesTable(kernels, *plan)) plan->kind = MapKind::Reference;
}

void PrepareMap(const KernelSet& kernels, const uint8_t* table, uint64_t planeBytes, bool inPlace,
                MapPlan* plan) {
    if (kernels.preparePlaneMap == nullptr) {
        PrepareMap(kernels, table, plan);
        return;
    }
    kernels.preparePlaneMap(table, planeBytes, inPlace, plan);
    if (!PlanGivesTable(kernels, *plan)) plan->kind = MapKind::Reference;
}

}  // namespace Kernels
}  // namespace Vorn
