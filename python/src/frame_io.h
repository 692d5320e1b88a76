// The tool's frame and image readers and writers, bound for the vorn package.
#ifndef VORN_PYTHON_FRAME_IO_H
#define VORN_PYTHON_FRAME_IO_H

#include <pybind11/pybind11.h>

namespace VornPython {

// vorn.Layout and the private helpers vorn/frames.py builds on.
void AddFrameIo(pybind11::module_& m);

}  // namespace VornPython

#endif  // VORN_PYTHON_FRAME_IO_H
