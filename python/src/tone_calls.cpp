// vorn.gtm, vorn.ltm and vorn.tone_table: one library call on numpy arrays
// as they lie in memory, with the GIL released and the call's log lines
// taken on the calling thread.
#include "tone_calls.h"

#include <pybind11/stl.h>

#include <cstring>
#include <optional>
#include <vector>

#include "plane_view.h"
#include "tonemap/curve.h"
#include "tonemap/tone_request.h"
#include "vorn/hostplatform.h"
#include "vorn/report_lines.h"

namespace py = pybind11;
using VornTool::ToneKind;
using VornTool::ToneRequest;

namespace VornPython {
namespace {

// vorn.InvalidArgumentError, made once at import and kept for the life of the
// process (a py::object here would be released after the interpreter ends).
PyObject* g_invalidArgError = nullptr;

[[noreturn]] void Refuse(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

int32_t Int32Argument(int64_t value, const char* name) {
    if (value < INT32_MIN || value > INT32_MAX)
        Refuse(PyExc_ValueError, std::string(name) + " " + std::to_string(value) +
                                     " does not fit the library's 32-bit field");
    return int32_t(value);
}

py::list Lines(const ToneResult& r) {
    py::list lines;
    for (const auto& entry : r.entries) lines.append(py::str(entry.text));
    return lines;
}

// The library's report of the call, read from its lines by the project's
// one reader of them (as the tool's summary and the GStreamer element read it).
VornReportLines ReportOf(const ToneResult& r) {
    VornReportLines report = {};
    for (const auto& entry : r.entries) VornReportLinesAdd(&report, entry.text.c_str());
    return report;
}

// Which value of the report, and whether the call reported it: the mean
// only for the adaptive GTM, the curve for either GTM, nothing for the LTM.
enum class Value { MeanLuma, Gain, Gamma };

const char* TextOf(const VornReportLines& report, Value value) {
    switch (value) {
        case Value::MeanLuma: return report.hasMeanLuma ? report.meanLuma : nullptr;
        case Value::Gain: return report.hasCurve ? report.gain : nullptr;
        case Value::Gamma: return report.hasCurve ? report.gamma : nullptr;
    }
    return nullptr;
}

// The value as the library printed it ("3.333333"), or None.
py::object Printed(const ToneResult& r, Value value) {
    const VornReportLines report = ReportOf(r);
    const char* text = TextOf(report, value);
    return text != nullptr ? py::object(py::str(text)) : py::none();
}

// The value as a float, or None.
py::object Reported(const ToneResult& r, Value value) {
    const VornReportLines report = ReportOf(r);
    const char* text = TextOf(report, value);
    return text != nullptr ? py::object(py::float_(VornReportLinesValue(text))) : py::none();
}

// SWResultInvalidArg: a ValueError whose message is the library's own line.
[[noreturn]] void RaiseRejected(const std::vector<VornHost::LogEntry>& entries) {
    std::string message;
    py::list lines;
    for (const auto& entry : entries) {
        if (!message.empty()) message += '\n';
        message += entry.text;
        lines.append(py::str(entry.text));
    }
    if (message.empty()) message = "the library rejected the request (SWResultInvalidArg)";
    py::object error = py::handle(g_invalidArgError)(message);
    error.attr("lines") = lines;
    error.attr("result") = py::cast(Vorn::SWResultInvalidArg);
    PyErr_SetObject(g_invalidArgError, error.ptr());
    throw py::error_already_set();
}

// A new array laid out like `plane` (same row stride), holding every byte the
// call reaches, not yet written: the call writes the pixels (for the LTM the
// whole rows, padding included), and ZeroRowGaps the bytes between rows of
// the GTM's. Nothing touches its pages here, with the GIL held: a 12 MB
// output's first writes, page faults included, are made by the call itself,
// with the GIL released, so that threads do not take turns at them.
py::array NewOutputLike(const Plane& plane, Reach reach) {
    const Span span = Reached(plane, plane.data, reach);
    const size_t bytes = size_t(span.end - span.begin);
    py::array_t<uint8_t> memory(py::ssize_t(bytes > 0 ? bytes : 1));
    uint8_t* first = memory.mutable_data() + (uintptr_t(plane.data) - span.begin);
    return py::array(py::dtype::of<uint8_t>(),
                     {py::ssize_t(plane.height), py::ssize_t(plane.width)},
                     {py::ssize_t(plane.stride), py::ssize_t(1)}, first, memory);
}

// Zeroes the padding between the rows of a plane laid out as `plane` from
// `first`: the bytes of a new GTM output that the call does not write.
void ZeroRowGaps(const Plane& plane, uint8_t* first) {
    const size_t step = size_t(plane.stride < 0 ? -int64_t(plane.stride) : int64_t(plane.stride));
    const size_t width = size_t(plane.width);
    // An empty row reaches no bytes: the array holds none to zero (and the
    // library rejects the call).
    if (plane.width < 1 || plane.height < 2 || step <= width) return;
    uint8_t* lowest = plane.stride < 0 ? first + int64_t(plane.height - 1) * plane.stride : first;
    for (int32_t row = 0; row + 1 < plane.height; ++row)
        std::memset(lowest + size_t(row) * step + width, 0, step - width);
}

ToneResult Run(const ToneRequest& base, const py::object& planeObject, const py::object& out,
               bool inPlace) {
    const Reach reach = base.kind == ToneKind::Ltm ? Reach::WholeRows : Reach::Rows;
    const Plane plane = PlaneOf(planeObject, "plane");
    py::array planeArray = py::reinterpret_borrow<py::array>(planeObject);
    const Span planeReach = Reached(plane, plane.data, reach);
    if (reach == Reach::WholeRows && !Memory(planeArray).Holds(planeReach))
        Refuse(PyExc_ValueError,
               "ltm copies whole rows, stride bytes each: the padding after plane's last row "
               "must lie inside the memory the plane is a view of");
    ToneRequest request = base;
    py::object output;
    uint8_t* outData = nullptr;
    bool zeroGaps = false;
    if (inPlace) {
        if (!out.is_none()) Refuse(PyExc_TypeError, "out= and in_place=True exclude each other");
        if (!plane.writeable) Refuse(PyExc_ValueError, "in_place=True needs a writeable plane");
        request.inPlace = true;
        output = planeObject;
        outData = plane.data;
    } else if (!out.is_none()) {
        const Plane target = PlaneOf(out, "out");
        if (target.height != plane.height || target.width != plane.width)
            Refuse(PyExc_ValueError,
                   "out must have the plane's shape (" + std::to_string(plane.height) + ", " +
                       std::to_string(plane.width) + "), not (" + std::to_string(target.height) +
                       ", " + std::to_string(target.width) + ")");
        if (target.stride != plane.stride)
            Refuse(PyExc_ValueError, "out must be laid out like the plane (row stride " +
                                         std::to_string(plane.stride) + ", not " +
                                         std::to_string(target.stride) +
                                         "): the library writes it with the plane's stride");
        if (!target.writeable) Refuse(PyExc_ValueError, "out is read-only");
        const Span outReach = Reached(plane, target.data, reach);
        if (target.data != plane.data && outReach.Overlaps(planeReach))
            Refuse(PyExc_ValueError, "out overlaps the plane without being it");
        if (reach == Reach::WholeRows &&
            !Memory(py::reinterpret_borrow<py::array>(out)).Holds(outReach))
            Refuse(PyExc_ValueError,
                   "ltm copies whole rows, stride bytes each: the padding after out's last row "
                   "must lie inside the memory out is a view of");
        // The plane itself as out is the in-place call.
        request.inPlace = target.data == plane.data;
        output = out;
        outData = target.data;
    } else {
        py::array fresh = NewOutputLike(plane, reach);
        outData = static_cast<uint8_t*>(fresh.mutable_data());
        // The LTM's new array carries the input's padding, as the copy leaves it.
        zeroGaps = reach == Reach::Rows;
        output = fresh;
    }

    Vorn::SWResult code;
    std::vector<VornHost::LogEntry> entries;
    {
        py::gil_scoped_release released;
        if (zeroGaps) ZeroRowGaps(plane, outData);
        VornHost::ScopedThreadLogCapture capture;
        code = VornTool::MapCheckedPlane(request, plane.data, outData, plane.width, plane.height,
                                         plane.stride);
        entries = capture.Take();
    }
    if (code == Vorn::SWResultInvalidArg) RaiseRejected(entries);
    return ToneResult{std::move(output), code, std::move(entries)};
}

ToneResult Gtm(const py::object& plane, std::optional<float> gamma, std::optional<float> gain,
               const py::object& out, bool inPlace) {
    ToneRequest request;
    if (gamma.has_value() != gain.has_value())
        Refuse(PyExc_TypeError,
               "gtm() takes gamma and gain together (fixed GTM) or neither "
               "(adaptive GTM)");
    if (gamma) {
        request.kind = ToneKind::FixedGtm;
        request.gamma = *gamma;
        request.gain = *gain;
    }
    return Run(request, plane, out, inPlace);
}

ToneResult Ltm(const py::object& plane, float contrastFactor, float normalizedGrayPoint,
               float clipLimit, const std::pair<int64_t, int64_t>& grid, const py::object& out,
               bool inPlace) {
    ToneRequest request;
    request.kind = ToneKind::Ltm;
    request.contrast = contrastFactor;
    request.grayPoint = normalizedGrayPoint;
    request.clipLimit = clipLimit;
    request.gridX = Int32Argument(grid.first, "grid x");
    request.gridY = Int32Argument(grid.second, "grid y");
    return Run(request, plane, out, inPlace);
}

py::array_t<uint8_t> ToneTable(std::optional<double> mean, std::optional<float> gamma,
                               std::optional<float> gain) {
    ToneRequest request;
    const bool fixed = gamma.has_value() || gain.has_value();
    if (fixed == mean.has_value() || gamma.has_value() != gain.has_value())
        Refuse(PyExc_TypeError,
               "tone_table() takes mean= (adaptive GTM) or gamma= and gain= (fixed GTM)");
    double wanted = 0.0;
    if (fixed) {
        request.kind = ToneKind::FixedGtm;
        request.gamma = *gamma;
        request.gain = *gain;
    } else {
        wanted = *mean;
    }
    VornTool::ToneCurve curve{};
    {
        py::gil_scoped_release released;
        VornHost::ScopedThreadLogCapture capture;  // the lines of a table are not the caller's
        VornTool::LibraryCurve(request, wanted, &curve, nullptr);
    }
    py::array_t<uint8_t> table(py::ssize_t(curve.size()));
    std::memcpy(table.mutable_data(), curve.data(), curve.size());
    return table;
}

}  // namespace

void AddToneCalls(py::module_& m) {
    py::enum_<Vorn::SWResult>(m, "SWResult", py::arithmetic(),
                              "The library's result codes (an int: 0, 1 or 4).")
        .value("SWResultSuccess", Vorn::SWResultSuccess, "carried out")
        .value("SWResultFailed", Vorn::SWResultFailed,
               "fixed GTM with gamma <= 0: mapped with exponent 1, output written")
        .value("SWResultInvalidArg", Vorn::SWResultInvalidArg,
               "rejected, nothing written (raised as InvalidArgumentError)");

    g_invalidArgError = PyErr_NewExceptionWithDoc(
        "vorn.InvalidArgumentError",
        "The library rejected the request (SWResultInvalidArg); nothing was written.\n\n"
        "A ValueError whose message is the library's own log line; .lines holds the\n"
        "call's lines and .result the code.",
        PyExc_ValueError, nullptr);
    if (g_invalidArgError == nullptr) throw py::error_already_set();
    m.attr("InvalidArgumentError") = py::handle(g_invalidArgError);

    py::class_<ToneResult>(m, "ToneResult",
                           "What one call returned and reported.\n\n"
                           "output: the mapped plane (a new array, out, or the plane itself).\n"
                           "result: the SWResult; SWResultFailed still has output written.\n"
                           "lines: the library's log lines of this call, in order.\n"
                           "mean_luma, gain, gamma: the values the library reported, as\n"
                           "floats (None when the call reported none: LTM; mean_luma for the\n"
                           "fixed GTM); *_text: the same as the library printed them.")
        .def_readonly("output", &ToneResult::output)
        .def_readonly("result", &ToneResult::result)
        .def_property_readonly("lines", &Lines)
        .def_property_readonly("mean_luma",
                               [](const ToneResult& r) { return Reported(r, Value::MeanLuma); })
        .def_property_readonly("gain", [](const ToneResult& r) { return Reported(r, Value::Gain); })
        .def_property_readonly("gamma",
                               [](const ToneResult& r) { return Reported(r, Value::Gamma); })
        .def_property_readonly("mean_luma_text",
                               [](const ToneResult& r) { return Printed(r, Value::MeanLuma); })
        .def_property_readonly("gain_text",
                               [](const ToneResult& r) { return Printed(r, Value::Gain); })
        .def_property_readonly("gamma_text",
                               [](const ToneResult& r) { return Printed(r, Value::Gamma); })
        .def("__repr__", [](const ToneResult& r) {
            const VornReportLines report = ReportOf(r);
            auto text = [&](Value value) {
                const char* t = TextOf(report, value);
                return std::string(t != nullptr ? t : "None");
            };
            return "ToneResult(result=" + std::string(VornTool::ResultName(r.result)) +
                   ", mean_luma=" + text(Value::MeanLuma) + ", gain=" + text(Value::Gain) +
                   ", gamma=" + text(Value::Gamma) + ")";
        });

    m.def("gtm", &Gtm, py::arg("plane"), py::kw_only(), py::arg("gamma") = py::none(),
          py::arg("gain") = py::none(), py::arg("out") = py::none(), py::arg("in_place") = false,
          "Global tone mapping of a 2-D uint8 plane: adaptive without gamma and gain, fixed\n"
          "with both. The plane is passed as it lies in memory (columns contiguous, any\n"
          "row stride, negative too); nothing is copied. The result goes into a new array\n"
          "laid out like the plane, into out (same shape and strides, writeable, not\n"
          "overlapping the plane unless it is the plane), or over the plane (in_place).\n"
          "Raises TypeError/ValueError for arrays the library cannot take as they are, and\n"
          "InvalidArgumentError (a ValueError) when the library rejects the call.");
    m.def("ltm", &Ltm, py::arg("plane"), py::kw_only(), py::arg("contrast_factor") = 1.0f,
          py::arg("normalized_gray_point") = 0.5f, py::arg("clip_limit") = 2.0f,
          py::arg("grid") = std::pair<int64_t, int64_t>(8, 8), py::arg("out") = py::none(),
          py::arg("in_place") = false,
          "Local tone mapping pass-through: the library checks the parameters and copies\n"
          "the plane's whole rows (stride bytes each, padding included) into the output;\n"
          "in place nothing is written. Same array rules as gtm(); the padding after the\n"
          "last row must lie inside the memory of both arrays.");
    m.def("tone_table", &ToneTable, py::kw_only(), py::arg("mean") = py::none(),
          py::arg("gamma") = py::none(), py::arg("gain") = py::none(),
          "The library's 256-entry GTM table as uint8, the bytes `vornswproc curve` prints:\n"
          "adaptive for a plane of the given mean luma (a mean the curve's ramp cannot reach\n"
          "is moved to the nearest one it can), or fixed for gamma and gain.");
}

}  // namespace VornPython
