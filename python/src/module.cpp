// vorn._vorn: the compiled half of the vorn package (the library's calls on
// numpy arrays, the tool's readers), and the benchmark's C baselines.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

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

// For bench/python-bench.py's thread figures, one thread's share of them
// made from C with the GIL released: for each index i of `indices`, one
// call as vorn.gtm(planes[i], out=outs[i]) ("gtm"), or as the ceiling a
// plain memcpy of planes[i] into outs[i] ("copy") or memset of outs[i]
// ("set"): what the machine's memory allows calls that read and write
// arrays of this size. Seconds in all.
double TimeCSpread(const py::list& planes, const py::list& outs, const std::vector<size_t>& indices,
                   const std::string& op) {
    if (op != "gtm" && op != "copy" && op != "set")
        throw py::value_error("op must be 'gtm', 'copy' or 'set'");
    if (planes.size() != outs.size()) throw py::value_error("one out for every plane");
    std::vector<VornPython::Plane> in, target;
    for (size_t i = 0; i < planes.size(); ++i) {
        in.push_back(VornPython::PlaneOf(planes[i], "plane"));
        target.push_back(VornPython::PlaneOf(outs[i], "out"));
        const VornPython::Plane& a = in.back();
        const VornPython::Plane& b = target.back();
        if (a.stride != a.width || b.stride != a.width || b.height != a.height || !b.writeable)
            throw py::value_error("planes and outs must be packed, of one size, outs writeable");
    }
    for (size_t i : indices)
        if (i >= in.size()) throw py::index_error("index beyond the planes");
    const VornTool::ToneRequest request;  // adaptive GTM
    py::gil_scoped_release released;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i : indices) {
        const size_t bytes = size_t(in[i].width) * size_t(in[i].height);
        if (op == "copy") {
            std::memcpy(target[i].data, in[i].data, bytes);
        } else if (op == "set") {
            std::memset(target[i].data, int(i), bytes);
        } else {
            VornHost::ScopedThreadLogCapture capture;
            VornTool::MapCheckedPlane(request, in[i].data, target[i].data, in[i].width,
                                      in[i].height, in[i].stride);
            (void)capture.Take();
        }
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

}  // namespace

PYBIND11_MODULE(_vorn, m) {
    m.doc() = "The compiled half of the vorn package; import vorn instead.";
    m.attr("__version__") = VORN_SWPROCESSALGO_VERSION_STRING;
    VornPython::AddToneCalls(m);
    VornPython::AddFrameIo(m);
    m.def("_time_c_calls", &TimeCCalls, py::arg("plane"), py::arg("out"), py::arg("fixed"),
          py::arg("count"));
    m.def("_time_c_spread", &TimeCSpread, py::arg("planes"), py::arg("outs"), py::arg("indices"),
          py::arg("op"));
}
