// The tone-mapping calls of the vorn module and the object they return.
#ifndef VORN_PYTHON_TONE_CALLS_H
#define VORN_PYTHON_TONE_CALLS_H

#include <pybind11/pybind11.h>

#include "vorn/swprocessalgo.h"

namespace VornPython {

// What one call returned and reported. The values are None where the call
// reported none; the *Text fields hold them as the library printed them.
struct ToneResult {
    pybind11::object output;
    Vorn::SWResult result = Vorn::SWResultSuccess;
    pybind11::list lines;
    pybind11::object meanLuma, gain, gamma;
    pybind11::object meanLumaText, gainText, gammaText;
};

// vorn.gtm, vorn.ltm, vorn.tone_table, vorn.SWResult, vorn.ToneResult and
// vorn.InvalidArgumentError.
void AddToneCalls(pybind11::module_& m);

}  // namespace VornPython

#endif  // VORN_PYTHON_TONE_CALLS_H
