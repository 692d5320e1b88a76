// The 256-entry tone tables of both GTM flavours, built exactly as the
// platform's powf gives them, with far fewer powf calls.
#ifndef VORN_SWPROCESS_TONETABLE_H
#define VORN_SWPROCESS_TONETABLE_H

#include <stdint.h>

namespace Vorn {
namespace ToneTable {

// Adaptive flavour: entry x = trunc(min(powf((gain x) / 255, 1 / gamma) 255, 255)).
void BuildAdaptive(float gain, float gamma, uint8_t* table);
// Fixed flavour: entry x = the low byte of trunc(min(gain powf(x / 255, exponent) 255, 255)),
// anything below the 32-bit range counting as its smallest value.
void BuildFixed(float gain, float exponent, uint8_t* table);

// The same tables with one powf call per entry: the definition, which the
// fast builders must equal (tests, fuzz target).
void BuildAdaptiveWithPowf(float gain, float gamma, uint8_t* table);
void BuildFixedWithPowf(float gain, float exponent, uint8_t* table);

}  // namespace ToneTable
}  // namespace Vorn

#endif  // VORN_SWPROCESS_TONETABLE_H
