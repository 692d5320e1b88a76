// Image readers and writers of the vornswproc tool.
//
// Every reader works on a memory buffer and reports failure through its
// result and a one-line message, never by throwing or aborting, so the
// readers can be driven directly by a fuzzer. Nothing here keeps global
// state. Declared sizes are checked against the limits below and against the
// bytes actually present before anything is allocated.
#ifndef VORNSWPROC_IMAGE_IO_H
#define VORNSWPROC_IMAGE_IO_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VornTool {

// Largest width or height accepted from any header or from --size.
constexpr int32_t kMaxDimension = 32768;
// Largest pixel count of one image or frame (128 Mi pixels: 128 MiB of luma,
// 512 MiB as RGBA).
constexpr uint64_t kMaxPixels = uint64_t{1} << 27;
// Largest raw frame in bytes, padding and chroma included (512 MiB).
constexpr uint64_t kMaxFrameBytes = uint64_t{1} << 29;

// An 8-bit image, samples interleaved, rows packed (row pitch width*channels).
// channels: 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 1;
    std::vector<uint8_t> pixels;
    // PNG only: the input's gAMA, sRGB, iCCP and cHRM chunks, each whole
    // (length, type, data, CRC) in file order. They say how the codes are
    // meant to be shown; the samples are taken as stored whatever they say,
    // and EncodePng writes these back unchanged.
    std::vector<uint8_t> colorChunks;
};

// Y4m: a y4m stream (see y4m.h), named by an output's extension;
// DetectFileKind recognises images only.
enum class FileKind { Pgm, Png, Y4m, Unknown };

// Recognises PGM (P5) and PNG by their first bytes.
FileKind DetectFileKind(const uint8_t* data, size_t size);

// Binary PGM: "P5", width, height and maxval 255 separated by whitespace
// (comments from '#' to the line end allowed), one whitespace byte, then
// exactly width*height bytes. Trailing bytes are an error.
bool ReadPgm(const uint8_t* data, size_t size, Image* out, std::string* error);

// PNG of 8 bits per sample: gray, gray+alpha, RGB, RGBA and palette images
// (a palette is expanded to RGB or RGBA, a transparency chunk to alpha, gray
// of 1, 2 or 4 bits to 8). The samples are the stored codes: no gamma or
// colour-space chunk changes them. 16-bit images are refused.
bool ReadPng(const uint8_t* data, size_t size, Image* out, std::string* error);

// Writers. PGM takes a 1-channel image only.
bool EncodePgm(const Image& image, std::vector<uint8_t>* out, std::string* error);
bool EncodePng(const Image& image, std::vector<uint8_t>* out, std::string* error);
// Where an encoder hands its bytes as they come; false stops the encoding.
using ByteSink = std::function<bool(const uint8_t* data, size_t size)>;
// The PNG written through `sink` instead of held whole: false with a message
// when the image does not match its size or the sink refused a piece (the
// sink keeps its own reason).
bool EncodePng(const Image& image, const ByteSink& sink, std::string* error);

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

#endif  // VORNSWPROC_IMAGE_IO_H
