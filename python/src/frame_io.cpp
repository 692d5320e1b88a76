// The tool's readers and writers for the vorn package: raw layouts, y4m
// streams walked in memory, PGM and PNG stills. The Python side maps the
// file and builds numpy views at the offsets these give; nothing here
// parses a format of its own.
#include "frame_io.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/output_names.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/output_target.h"
#include "formats/color.h"
#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "formats/y4m.h"

namespace py = pybind11;
using VornTool::RawLayout;

namespace VornPython {
namespace {

[[noreturn]] void Refuse(const std::string& message) {
    PyErr_SetString(PyExc_ValueError, message.c_str());
    throw py::error_already_set();
}

struct Bytes {
    const uint8_t* data;
    size_t size;
};

Bytes BytesOf(const py::buffer_info& info) {
    return Bytes{static_cast<const uint8_t*>(info.ptr), size_t(info.size) * size_t(info.itemsize)};
}

RawLayout MakeLayout(const std::string& formatName, int32_t width, int32_t height, int32_t stride,
                     const std::vector<int64_t>& strides, const std::vector<int64_t>& offsets,
                     uint64_t frameSize) {
    VornTool::RawFormat format;
    if (!VornTool::ParseRawFormat(formatName, &format))
        Refuse("unknown raw format '" + formatName + "' (formats: " + VornTool::RawFormatList() +
               ")");
    VornTool::RawLayoutRequest request;
    request.lumaStride = stride;
    request.strides = strides;
    request.offsets = offsets;
    request.frameSize = frameSize;
    RawLayout layout;
    std::string error;
    if (!VornTool::MakeRawLayout(format, width, height, request, &layout, &error)) Refuse(error);
    return layout;
}

py::tuple Y4mStreamOf(const py::buffer& buffer) {
    const py::buffer_info info = buffer.request();
    const Bytes bytes = BytesOf(info);
    VornTool::Y4mStream stream;
    size_t headerBytes = 0;
    std::string error;
    if (!VornTool::SplitY4mStreamHeader(bytes.data, bytes.size, &stream, &headerBytes, &error))
        Refuse(error);
    return py::make_tuple(stream.layout, stream.chroma, headerBytes);
}

// (header offset, header bytes, frame offset, next) of the frame whose
// FRAME line is at `offset`, or None at the end of the stream.
py::object Y4mFrameAt(const py::buffer& buffer, size_t offset, const RawLayout& layout,
                      uint64_t index) {
    const py::buffer_info info = buffer.request();
    const Bytes bytes = BytesOf(info);
    VornTool::Y4mFrameSpan span;
    std::string error;
    if (!VornTool::SplitY4mFrame(bytes.data, bytes.size, offset, layout, &span, &error)) {
        if (error.empty()) return py::none();
        Refuse("y4m frame " + std::to_string(index) + ": " + error);
    }
    return py::make_tuple(span.headerOffset, span.headerBytes, span.frameOffset, span.next);
}

uint64_t RawFrameCount(uint64_t size, const RawLayout& layout) {
    uint64_t frames = 0;
    std::string error;
    if (!VornTool::CountRawFrames(size, layout, &frames, &error)) Refuse(error);
    return frames;
}

size_t RawFrameOffset(const py::buffer& buffer, const RawLayout& layout, uint64_t index) {
    const py::buffer_info info = buffer.request();
    const Bytes bytes = BytesOf(info);
    VornTool::RawFrameView view;
    std::string error;
    if (!VornTool::SplitRawFrame(bytes.data, bytes.size, layout, index, &view, &error))
        Refuse(error);
    return size_t(view.frame - bytes.data);
}

// A PGM or PNG still as an array: (rows, columns) for gray, (rows,
// columns, channels) otherwise; with luma, the plane the tool maps.
py::array DecodeImage(const py::buffer& buffer, bool luma) {
    const py::buffer_info info = buffer.request();
    const Bytes bytes = BytesOf(info);
    VornTool::Image image;
    std::vector<uint8_t> plane;
    std::string error;
    bool read = false;
    {
        py::gil_scoped_release released;
        switch (VornTool::DetectFileKind(bytes.data, bytes.size)) {
            case VornTool::FileKind::Pgm:
                read = VornTool::ReadPgm(bytes.data, bytes.size, &image, &error);
                break;
            case VornTool::FileKind::Png:
                read = VornTool::ReadPng(bytes.data, bytes.size, &image, &error);
                break;
            default: error = "not a PGM (P5) or PNG image"; break;
        }
        if (read && luma) VornTool::ExtractLuma(image, &plane);
    }
    if (!read) Refuse(error);
    const py::ssize_t rows = image.height, columns = image.width;
    if (luma || image.channels == 1) {
        py::array_t<uint8_t> out({rows, columns});
        const std::vector<uint8_t>& source = luma ? plane : image.pixels;
        std::memcpy(out.mutable_data(), source.data(), source.size());
        return out;
    }
    py::array_t<uint8_t> out({rows, columns, py::ssize_t(image.channels)});
    std::memcpy(out.mutable_data(), image.pixels.data(), image.pixels.size());
    return out;
}

// Standard input read whole by the tool's reader, as a uint8 array that
// owns the bytes (no copy): a pipe has no size to map, and the frames are
// views of what was read.
py::array ReadStandardInput(uint64_t maxBytes) {
    auto bytes = std::make_unique<std::vector<uint8_t>>();
    std::string error;
    bool read = false;
    {
        py::gil_scoped_release released;
        read = VornTool::ReadWholeFile("-", maxBytes, bytes.get(), &error);
    }
    if (!read) Refuse(error);
    std::vector<uint8_t>* owned = bytes.release();
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); });
    return py::array_t<uint8_t>(py::ssize_t(owned->size()), owned->data(), owner);
}

// The error a refusal of the tool's output door raises: the OSError
// subclass Python gives the errno (PermissionError for EACCES, IsADirectoryError
// for EISDIR, ...), with the tool's message as its text and the errno kept.
[[noreturn]] void RaiseOutputError(int code, const std::string& message) {
    py::object type = py::reinterpret_borrow<py::object>(PyExc_OSError);
    if (code != 0) type = py::type::of(type(code, ""));
    py::object error = type(message);
    if (code != 0) error.attr("errno") = code;
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

// The door keeps process-wide records of the files it has open and put in
// place (for the tool's signal handler); the package's writes, made with
// the GIL released, take turns through it.
std::mutex g_outputDoor;

// Encodes a (rows, columns) or (rows, columns, channels) array as PGM or PNG
// with the tool's encoders and writes it through the tool's output door, as
// the tool writes its outputs: a regular file replaced whole once complete,
// symlinks followed as the kernel follows them, a write-protected file or a
// directory refused, a device or "-" (standard output) written directly.
void WriteImage(const std::string& path, const py::array_t<uint8_t, py::array::c_style>& array,
                const std::string& kind) {
    if (array.ndim() != 2 && array.ndim() != 3)
        Refuse("an image is (rows, columns) or (rows, columns, channels)");
    VornTool::Image image;
    image.height = int32_t(array.shape(0));
    image.width = int32_t(array.shape(1));
    image.channels = array.ndim() == 3 ? int(array.shape(2)) : 1;
    image.pixels.assign(array.data(), array.data() + array.size());
    std::vector<uint8_t> encoded;
    std::string error;
    bool done = false;
    {
        py::gil_scoped_release released;
        if (kind == "pgm")
            done = VornTool::EncodePgm(image, &encoded, &error);
        else if (kind == "png")
            done = VornTool::EncodePng(image, &encoded, &error);
        else
            error = "images are written as pgm or png, not '" + kind + "'";
    }
    if (!done) Refuse(error);
    int code = 0;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> turn(g_outputDoor);
        errno = 0;
        done = VornTool::WriteFileAtomically(path, encoded, &error);
        code = errno;
    }
    if (!done) RaiseOutputError(code, error);
}

}  // namespace

void AddFrameIo(py::module_& m) {
    py::class_<RawLayout>(m, "Layout",
                          "How a frame's planes lie in its bytes (the tool's raw layouts).")
        .def_property_readonly("format",
                               [](const RawLayout& l) { return VornTool::RawFormatName(l.format); })
        .def_readonly("width", &RawLayout::width)
        .def_readonly("height", &RawLayout::height)
        .def_property_readonly(
            "planes",
            [](const RawLayout& l) {
                py::list planes;
                for (int i = 0; i < l.planeCount; ++i)
                    planes.append(py::make_tuple(l.planes[i].offset, l.planes[i].stride,
                                                 l.planes[i].rowBytes, l.planes[i].rows));
                return planes;
            },
            "[(offset, stride, row_bytes, rows)] of each plane, luma first")
        .def_readonly("frame_bytes", &RawLayout::frameBytes)
        .def_readonly("luma_offset", &RawLayout::lumaOffset)
        .def_readonly("luma_stride", &RawLayout::lumaStride)
        .def("__repr__", [](const RawLayout& l) {
            return "Layout(" + std::string(VornTool::RawFormatName(l.format)) + " " +
                   std::to_string(l.width) + "x" + std::to_string(l.height) +
                   ", frame_bytes=" + std::to_string(l.frameBytes) + ")";
        });

    m.def("_raw_layout", &MakeLayout, py::arg("format"), py::arg("width"), py::arg("height"),
          py::arg("stride") = 0, py::arg("plane_strides") = std::vector<int64_t>(),
          py::arg("plane_offsets") = std::vector<int64_t>(), py::arg("frame_size") = 0);
    m.def("_y4m_stream", &Y4mStreamOf);
    m.def("_y4m_frame", &Y4mFrameAt);
    m.def("_raw_frame_count", &RawFrameCount);
    m.def("_raw_frame_offset", &RawFrameOffset);
    m.def("_decode_image", &DecodeImage, py::arg("data"), py::arg("luma") = false);
    m.def("_read_standard_input", &ReadStandardInput);
    m.def("_write_image", &WriteImage, py::arg("path"), py::arg("image"), py::arg("kind"));
    m.def("_extension_of", &VornTool::ExtensionOf);
    m.def("_writes_descriptor",
          [](const std::string& path) { return VornTool::DescriptorOfOutput(path) >= 0; });
}

}  // namespace VornPython
