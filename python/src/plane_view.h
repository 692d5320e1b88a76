// The rules under which a numpy array is handed to the library as a plane,
// as it lies in memory: checks that name the rule they enforce, and the
// bytes the library will touch, so that overlaps and overruns are refused
// before the call rather than found after it.
#ifndef VORN_PYTHON_PLANE_VIEW_H
#define VORN_PYTHON_PLANE_VIEW_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace VornPython {

// A 2-D uint8 array as the library sees it: pixel (r, c) at
// data + r * stride + c.
struct Plane {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    bool writeable = false;
};

// What a call touches of a plane: the GTM reads and writes `width` bytes of
// each row; the LTM copies whole rows, `stride` bytes each, padding included.
enum class Reach { Rows, WholeRows };

// A byte range [begin, end).
struct Span {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    bool Overlaps(const Span& other) const { return begin < other.end && other.begin < end; }
    bool Holds(const Span& other) const { return begin <= other.begin && other.end <= end; }
};

// `what` names the argument in messages ("plane", "out"). Raises TypeError
// for an object that is not a uint8 ndarray, ValueError for a layout the
// library cannot take as it is.
Plane PlaneOf(const pybind11::handle& object, const char* what);

// The bytes a call reaches in a plane laid out as `plane` from `data`.
Span Reached(const Plane& plane, const uint8_t* data, Reach reach);

// The memory the array is a view of: the bytes of the first array in its
// chain of bases that is not itself a view of another array.
Span Memory(const pybind11::array& array);

}  // namespace VornPython

#endif  // VORN_PYTHON_PLANE_VIEW_H
