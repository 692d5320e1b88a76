// The kernel-set contract: what every ISA file provides and what the plane
// walkers (vornswprocess_planes.h) run.
//
// Each step has a plain scalar reference that follows the operators' exact
// access order. The plane walkers split a plane into contiguous spans and run
// the chosen span kernel on each; they fall back to the reference wherever a
// span kernel's access order could change a result.
#ifndef VORN_SWPROCESS_KERNELS_H
#define VORN_SWPROCESS_KERNELS_H

#include <stddef.h>
#include <stdint.h>

#include "vornswprocess_planes.h"

namespace Vorn {
namespace Kernels {

// What the plan found the finished table to be. It looks at all 256 entries
// and at nothing else.
enum class MapKind : uint8_t {
    // table[x] == x: a separate destination becomes a copy, and in place
    // nothing is written at all.
    Identity,
    // table[x] == min(255, (x * rampMultiplier) >> 16) for every x: mapped
    // with arithmetic instead of lookups.
    Ramp,
    // Anything else: table lookups.
    Lookup,
    // A plan that failed its check (PrepareMap): the reference's plain
    // lookups, one pixel at a time.
    Reference,
};

// A tone table prepared once per plane for one kernel set. The walkers build
// it in automatic storage and hand it to every span of the plane, so the
// per-span cost stays one call.
struct MapPlan {
    // Kernel-specific form of the table (the AVX2 kernels keep sixteen
    // 16-byte sub-tables here, the AVX-512 kernels the table itself as four
    // 64-byte registers).
    alignas(64) uint8_t lanes[16][16];
    // The table itself.
    const uint8_t* table;
    MapKind kind;
    // table[i] == tailValue for every i >= tailStart: a kernel may skip the
    // lookups for that part of the table. tailStart is 0 for a constant
    // table and at most 255.
    int32_t tailStart;
    uint8_t tailValue;
    // Width x height of the plane being mapped (0 when unknown): the x86-64
    // kernels choose streaming stores for planes far beyond the cache.
    uint64_t planeBytes;
    // For a Ramp, below 1 << 18: a ramp reaches 255 no earlier than entry
    // 65, so (64 x rampMultiplier) >> 16 is at most 254. 1 << 16 for the
    // Identity.
    uint32_t rampMultiplier;
};

// Sum of `count` bytes. The sum is exact, so a kernel may add in any order.
using SumSpanFn = uint64_t (*)(const uint8_t* src, size_t count);
// Fills `plan` for `table`; the plan refers to the table, which must outlive it.
using PrepareMapFn = void (*)(const uint8_t* table, MapPlan* plan);
// dst[i] = table[src[i]] for i ascending, with the table in the form prepared
// by the same kernel set: mapPlanned for a Lookup plan, mapRamp for a Ramp
// plan. Called only with dst == src or with spans whose order of access
// cannot change the result (see MapPlane).
using MapPlannedFn = void (*)(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan);

// A tone table without powf (vornswprocess_tonetable_kernel.h): for a finite
// exponent above 0 and a finite gain, every entry on which all values a
// faithful powf may return agree; undecided[x] is nonzero for the others,
// and the result says whether there are any.
using ToneEntriesFn = bool (*)(float baseGain, float exponent, float gain, uint8_t* table,
                               int32_t* undecided);

// Fills `plan` for `table` as the set maps a plane of `planeBytes` bytes, in
// place or into a separate plane: where the set maps ramps with its lookup
// anyway, the table is prepared for the lookup without the ramp search.
using PreparePlaneMapFn = void (*)(const uint8_t* table, uint64_t planeBytes, bool inPlace,
                                   MapPlan* plan);

struct KernelSet {
    const char* name;
    SumSpanFn sumSpan;
    PrepareMapFn prepareMap;
    MapPlannedFn mapPlanned;
    MapPlannedFn mapRamp;
    ToneEntriesFn toneEntries;
    // The identity's copy of a span (MapPlannedFn's order rules; the table
    // plays no part): the platform's memmove, or a set's own copy with
    // streaming stores where that is faster.
    MapPlannedFn copySpan;
    // Null for a set that prepares every plane with prepareMap.
    PreparePlaneMapFn preparePlaneMap;
};

// ---- References: the operators' defined order, pixel by pixel ---------------

uint64_t SumSpanScalar(const uint8_t* src, size_t count);
// dst[i] = table[src[i]] for i ascending.
void MapSpanScalar(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table);

// Sum of every pixel; 0 when width or height is below 1.
uint64_t ReferenceSumPlane(const uint8_t* buffer, int32_t width, int32_t height, int32_t stride);
// Rows ascending, columns ascending: read src, write table[value] to dst at
// the same offset. Nothing when width or height is below 1.
void ReferenceMapPlane(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                       int32_t stride, const uint8_t* table);

// ---- The plan every kernel set starts from (vornswprocess_mapplan.cpp) ------

// The smallest index from which every entry equals table[255].
int32_t ConstantTailStart(const uint8_t* table);
// Classifies the table and fills the part of a plan every kernel set uses:
// table, kind, tailStart, tailValue and rampMultiplier. Without findRamp a
// ramp is left a Lookup (for planes whose ramps a set maps with its lookup).
void PrepareMapCommon(const uint8_t* table, MapPlan* plan);
void PrepareMapCommon(const uint8_t* table, MapPlan* plan, bool findRamp);
// The span kernel of `kernels` that runs `plan` (the Identity's copy is the
// walkers' own, not a span kernel).
MapPlannedFn MapperOf(const KernelSet& kernels, const MapPlan& plan);
// Whether the kernels of `kernels`, run on `plan`, map every pixel value to
// its entry of plan.table.
bool PlanGivesTable(const KernelSet& kernels, const MapPlan& plan);
// The one way a plane's plan is made: `kernels` prepares it, and a plan that
// does not give back the table becomes a Reference plan. Every plan is thus
// exact whatever the classification or a set's own form of the table.
void PrepareMap(const KernelSet& kernels, const uint8_t* table, MapPlan* plan);
// The same for a plane of `planeBytes` bytes, in place or not (the set's
// preparePlaneMap where it has one).
void PrepareMap(const KernelSet& kernels, const uint8_t* table, uint64_t planeBytes, bool inPlace,
                MapPlan* plan);

const KernelSet& ScalarKernels();
// The platform's memmove, as a span kernel: the identity's copy of the sets
// that have none of their own.
void CopySpanScalar(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan);
#if defined(__x86_64__)
// Needs AVX2 and an OS that saves YMM state; see the dispatch.
const KernelSet& Avx2Kernels();
// The AVX2 ramp.
void MapRampAvx2(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan);
// The AVX2 identity copy, which the AVX-512 set uses as its own.
void CopySpanAvx2(const uint8_t* src, uint8_t* dst, size_t count, const MapPlan& plan);
// The AVX2 tone-table entries, which the AVX-512 set uses as its own.
bool ToneEntriesAvx2(float baseGain, float exponent, float gain, uint8_t* table,
                     int32_t* undecided);
// Needs AVX-512 F, BW and VBMI, AVX2, and an OS that saves the opmask and
// ZMM state; see the dispatch.
const KernelSet& Avx512Kernels();
#endif
#if defined(__aarch64__)
const KernelSet& NeonKernels();
#endif

// ---- Dispatch ---------------------------------------------------------------

// The kernel set for this CPU, chosen on first use.
const KernelSet& ActiveKernels();

// Test hooks, reached through the static library only (the shared library
// exports nothing but its entry point and operators). Forcing a set makes
// ActiveKernels() return it; nullptr goes back to the CPU's choice.
void ForceKernelsForTesting(const KernelSet* set);
// Writes up to `capacity` sets this CPU can run, the reference first, and
// returns how many there are.
size_t SupportedKernels(const KernelSet** sets, size_t capacity);

}  // namespace Kernels
}  // namespace Vorn

#endif  // VORN_SWPROCESS_KERNELS_H
