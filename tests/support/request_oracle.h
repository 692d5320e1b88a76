// An independent model of what one SWAlgoProcess call does: its result code
// and every byte it writes. Tests and fuzz targets run it on a copy of the
// planes and compare both against the library.
//
// Nothing is shared with the library: the tables are derived here from their
// formulas in single precision, and the pixel walk is a plain loop in the
// operators' defined access order (rows in ascending order, each row from its
// first pixel, every pixel read before it is written), so that overlapping
// rows and overlapping planes must agree too.
#ifndef VORN_TESTS_REQUEST_ORACLE_H
#define VORN_TESTS_REQUEST_ORACLE_H

#include <stddef.h>
#include <stdint.h>

#include "vorn/swprocessalgo.h"

namespace VornOracle {

// The 256-entry tables of the two GTM flavours.
void AdaptiveTable(uint64_t planeSum, int32_t width, int32_t height, uint8_t* table);
void FixedTable(float gamma, float gain, uint8_t* table);
// Result code of the fixed flavour for this gamma.
int32_t FixedResult(float gamma);

// Sum of every pixel of a plane; 0 when width or height is below 1.
uint64_t PlaneSum(const uint8_t* buffer, int32_t width, int32_t height, int32_t stride);

// Byte span [low, low + length) around `buffer` that an operator may touch.
struct Footprint {
    int64_t low;      // offset of the lowest byte from the buffer
    uint64_t length;  // 0: the operator touches nothing
};
// The GTM operators touch the pixels: width bytes of every row.
Footprint GtmFootprint(int32_t width, int32_t height, int32_t stride);
// The LTM pass-through copies whole rows: height x |stride| bytes.
Footprint LtmFootprint(int32_t height, int32_t stride);

// Carries out `request` on the memory it names and returns the result code
// the library must give for it.
int32_t Process(const Vorn::SWAlgoRequest* request);

}  // namespace VornOracle

#endif  // VORN_TESTS_REQUEST_ORACLE_H
