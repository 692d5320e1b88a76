// Raw camera dumps: the pixel formats by name, the layout of a frame's
// planes (offsets, strides, padding) and a file cut into whole frames.
#ifndef VORNSWPROC_RAW_LAYOUT_H
#define VORNSWPROC_RAW_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/image_io.h"

namespace VornTool {

// Raw camera dumps: frames back to back, no header. Each frame holds its
// planes at offsets and row strides of their own; bytes outside the planes
// (row and plane padding) belong to no plane and pass unchanged.
//   y8         luma only
//   nv12 nv21  luma, then one plane of interleaved Cb,Cr (nv21: Cr,Cb) of
//              ceil(width/2) pairs by ceil(height/2) rows
//   nv16 nv61  as nv12/nv21 with height rows of chroma
//   i420 yv12  luma, then two planes of ceil(width/2) by ceil(height/2)
//              (yv12: Cr before Cb)
//   i422       luma, then two planes of ceil(width/2) by height
//   i444       luma, then two planes of width by height
// Any width and height are accepted; chroma sizes are rounded up. Without
// --plane-strides, --plane-offsets and --frame-size the planes are packed
// one after the other: the luma rows at the stride (default the width), the
// chroma rows at the stride the luma stride gives (half of it, rounded up,
// for a horizontally halved planar plane; that rounded up to even for an
// interleaved one), and the frame ends with the last plane.
enum class RawFormat { Y8, Nv12, Nv21, I420, Yv12, Nv16, Nv61, I422, I444 };

// Lower-case tool names (y8, nv12, ...) and GStreamer's names (GRAY8, NV12,
// I420, YV12, Y42B, Y444, ...), in any case.
bool ParseRawFormat(const std::string& name, RawFormat* out);
const char* RawFormatName(RawFormat format);
// "y8, nv12, nv21, i420, yv12, nv16, nv61, i422, i444"
const char* RawFormatList();
// The tool's names and GStreamer's, lower case, for option checks.
std::vector<std::string> RawFormatNames();
// 1 for y8, 2 for the interleaved formats, 3 for the planar ones.
int RawPlaneCount(RawFormat format);

// One plane of a frame: `rows` rows of `rowBytes` bytes, `stride` apart,
// from `offset` bytes into the frame.
struct RawPlane {
    uint64_t offset = 0;
    int64_t stride = 0;
    int64_t rowBytes = 0;
    int64_t rows = 0;
    // The bytes from the plane's first to its last byte, inclusive.
    uint64_t Span() const { return uint64_t(stride) * uint64_t(rows - 1) + uint64_t(rowBytes); }
};

struct RawLayout {
    RawFormat format = RawFormat::Y8;
    int32_t width = 0;
    int32_t height = 0;
    int planeCount = 1;
    RawPlane planes[3];       // planes[0] is luma
    int32_t lumaStride = 0;   // planes[0].stride
    uint64_t lumaOffset = 0;  // planes[0].offset
    uint64_t lumaBytes = 0;   // planes[0].Span(): the last row ends at the width
    uint64_t frameBytes = 0;  // the whole frame, padding included
};

// How a frame is laid out, as the command line says it. All empty or zero:
// packed planes at the width.
struct RawLayoutRequest {
    int32_t lumaStride = 0;        // --stride; 0: the width
    std::vector<int64_t> strides;  // --plane-strides, one a plane
    std::vector<int64_t> offsets;  // --plane-offsets, one a plane
    uint64_t frameSize = 0;        // --frame-size; 0: the end of the last plane
};

// Validates the geometry and computes every plane and the frame size.
bool MakeRawLayout(RawFormat format, int32_t width, int32_t height, const RawLayoutRequest& request,
                   RawLayout* out, std::string* error);
// Packed planes; lumaStride 0 means the width.
bool MakeRawLayout(RawFormat format, int32_t width, int32_t height, int32_t lumaStride,
                   RawLayout* out, std::string* error);

// The number of whole frames in a file of fileSize bytes; a size that is not
// a positive whole number of frames is an error.
bool CountRawFrames(uint64_t fileSize, const RawLayout& layout, uint64_t* frames,
                    std::string* error);

// One frame of a buffer that holds whole frames: the frame and the first
// byte of each of its planes.
struct RawFrameView {
    const uint8_t* frame = nullptr;
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
};

bool SplitRawFrame(const uint8_t* data, size_t size, const RawLayout& layout, uint64_t index,
                   RawFrameView* out, std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_RAW_LAYOUT_H
