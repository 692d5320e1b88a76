// The tone-mapping calls of the vorn module and the object they return.
#ifndef VORN_PYTHON_TONE_CALLS_H
#define VORN_PYTHON_TONE_CALLS_H

#include <pybind11/pybind11.h>

#include <vector>

#include "vorn/hostplatform.h"
#include "vorn/swprocessalgo.h"

namespace VornPython {

// What one call returned and reported: the call's log lines are kept as
// they came, and the values are read from them when asked for, so that a
// call whose report nobody reads costs no parsing.
struct ToneResult {
    pybind11::object output;
    Vorn::SWResult result = Vorn::SWResultSuccess;
    std::vector<VornHost::LogEntry> entries;
};

// vorn.gtm, vorn.ltm, vorn.tone_table, vorn.SWResult, vorn.ToneResult and
// vorn.InvalidArgumentError.
void AddToneCalls(pybind11::module_& m);

}  // namespace VornPython

#endif  // VORN_PYTHON_TONE_CALLS_H
