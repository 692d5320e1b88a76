/*
 * Turns a numpy array into the raw pointer, sizes and stride of a library call, without copying,
 * and works out byte ranges around it. PlaneOf checks the object first, then narrows its shape and
 * stride to 32 bits. Callers then compare Reached, the bytes a call touches, with Memory, the
 * bytes behind the array. A Plane holds no reference, so the caller must keep the array alive
 * while using it.
 */
#include "plane_view.h"

#include "tonemap/plane_extent.h"

#include <limits>

namespace py = pybind11;

namespace VornPython {
namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

// The Python error must be set before the throw, because error_already_set takes over the pending
// one; the GIL must be held.
[[noreturn]] void Refuse(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// The lowest and one past the highest byte of an array's elements.
Span Bounds(const py::array& array) {
    const auto* data = static_cast<const uint8_t*>(array.data());
    intptr_t low = 0, high = 0;
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        // With no elements, shape - 1 would be -1 and give a false reach, so the span is empty.
        if (array.shape(d) == 0) return Span{uintptr_t(data), uintptr_t(data)};
        // Negative strides extend the range downwards: shape (3, 4) with strides (-8, 1) gives low
        // -16 and high 3, so the span runs from data - 16 to data + 4.
        const intptr_t reach = intptr_t(array.strides(d)) * intptr_t(array.shape(d) - 1);
        (reach < 0 ? low : high) += reach;
    }
    return Span{uintptr_t(data + low), uintptr_t(data + high + array.itemsize())};
}

}  // namespace

Plane PlaneOf(const py::handle& object, const char* what) {
    const std::string name(what);
    if (!py::isinstance<py::array>(object))
        Refuse(PyExc_TypeError,
               name + " must be a numpy.ndarray, not " +
                   std::string(py::str(py::type::handle_of(object).attr("__name__"))));
    py::array array = py::reinterpret_borrow<py::array>(object);
    if (!array.dtype().is(py::dtype::of<uint8_t>()) &&
        !array.dtype().equal(py::dtype::of<uint8_t>()))
        Refuse(PyExc_TypeError, name + " must have dtype uint8, not " +
                                    std::string(py::str(array.dtype())) +
                                    " (no conversion is made)");
    if (array.ndim() != 2)
        Refuse(PyExc_ValueError,
               name + " must be 2-D (rows, columns), not " + std::to_string(array.ndim()) + "-D");
    const int64_t height = array.shape(0), width = array.shape(1);
    if (height > kInt32Max || width > kInt32Max)
        Refuse(PyExc_ValueError, name + " is too large for the library: " + std::to_string(height) +
                                     "x" + std::to_string(width) +
                                     " (rows and columns at most 2147483647)");
    // A single column or a single row may carry any stride along it: no
    // byte is ever reached through that stride.
    if (width > 1 && height > 0 && array.strides(1) != 1)
        Refuse(PyExc_ValueError, name + "'s columns must be contiguous (column stride 1, not " +
                                     std::to_string(array.strides(1)) + ")");
    // With at most one row the array's own row stride is never followed, so width replaces it and
    // cannot fail the range check or a comparison with another plane's stride.
    int64_t stride = height > 1 ? int64_t(array.strides(0)) : width;
    if (stride < kInt32Min || stride > kInt32Max)
        Refuse(PyExc_ValueError, name + "'s row stride " + std::to_string(stride) +
                                     " does not fit the library's 32-bit stride");
    Plane plane;
    plane.data = static_cast<uint8_t*>(const_cast<void*>(array.data()));
    plane.width = int32_t(width);
    plane.height = int32_t(height);
    plane.stride = int32_t(stride);
    plane.writeable = array.writeable();
    return plane;
}

Span Reached(const Plane& plane, const uint8_t* data, Reach reach) {
    // The extent the tool and the element size their buffers by, so the
    // binding checks numpy's memory against the very bytes the call touches.
    const VornPlaneExtent extent = VornPlaneExtentOf(reach == Reach::WholeRows ? 1u : 0u,
                                                     plane.width, plane.height, plane.stride);
    // Only the layout comes from plane; the start comes from data, so Run can lay the plane's
    // layout over out's pointer.
    const uintptr_t begin = uintptr_t(data + extent.low);
    return Span{begin, begin + uintptr_t(extent.length)};
}

// A crop of 2 rows by 4 columns from a 2 by 8 array spans 12 bytes itself, but whole rows reach
// 16, which only the root array's bounds hold.
Span Memory(const py::array& array) {
    py::array root = array;
    for (py::handle base = root.base(); base && py::isinstance<py::array>(base); base = root.base())
        root = py::reinterpret_borrow<py::array>(base);
    return Bounds(root);
}

}  // namespace VornPython
