// vorn._vorn: the compiled half of the vorn package (the library's calls on
// numpy arrays, the tool's readers), and the benchmark's C baseline.
#include <pybind11/pybind11.h>

#include <chrono>

#include "frame_io.h"
#include "plane_view.h"
#include "tone_calls.h"
#include "tonemap/tone_request.h"
#include "vorn/hostplatform.h"
#include "vorn/swprocessalgo_version.h"

namespace py = pybind11;

namespace {

// The same call as vorn.gtm(plane, out=out) made `count` times from C, with
// the same per-call log capture, for bench/python-bench.py: seconds per call.
double TimeCCalls(const py::array& plane, const py::array& out, bool fixed, int count) {
    if (count < 1) throw py::value_error("count must be at least 1");
    const VornPython::Plane in = VornPython::PlaneOf(plane, "plane");
    const VornPython::Plane target = VornPython::PlaneOf(out, "out");
    VornTool::ToneRequest request;
    if (fixed) {
        request.kind = VornTool::ToneKind::FixedGtm;
        request.gamma = 2.2f;
    }
    py::gil_scoped_release released;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        VornHost::ScopedThreadLogCapture capture;
        VornTool::MapCheckedPlane(request, in.data, target.data, in.width, in.height, in.stride);
        (void)capture.Take();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / count;
}

}  // namespace

PYBIND11_MODULE(_vorn, m) {
    m.doc() = "The compiled half of the vorn package; import vorn instead.";
    m.attr("__version__") = VORN_SWPROCESSALGO_VERSION_STRING;
    VornPython::AddToneCalls(m);
    VornPython::AddFrameIo(m);
    m.def("_time_c_calls", &TimeCCalls, py::arg("plane"), py::arg("out"), py::arg("fixed"),
          py::arg("count"));
}
