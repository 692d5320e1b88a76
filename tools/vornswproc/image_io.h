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
};

enum class FileKind { Pgm, Png, Unknown };

// Recognises PGM (P5) and PNG by their first bytes.
FileKind DetectFileKind(const uint8_t* data, size_t size);

// Binary PGM: "P5", width, height and maxval 255 separated by whitespace
// (comments from '#' to the line end allowed), one whitespace byte, then
// exactly width*height bytes. Trailing bytes are an error.
bool ReadPgm(const uint8_t* data, size_t size, Image* out, std::string* error);

// PNG of 8 bits per sample: gray, gray+alpha, RGB, RGBA and palette images
// (a palette is expanded to RGB or RGBA). 16-bit images are refused.
bool ReadPng(const uint8_t* data, size_t size, Image* out, std::string* error);

// Writers. PGM takes a 1-channel image only.
bool EncodePgm(const Image& image, std::vector<uint8_t>* out, std::string* error);
bool EncodePng(const Image& image, std::vector<uint8_t>* out, std::string* error);

// Raw camera dumps: frames back to back, no header.
//   y8    luma only
//   nv12  luma, then height/2 rows of interleaved Cb,Cr at the luma stride
//   nv21  as nv12 with Cr,Cb
//   i420  luma, then a Cb plane and a Cr plane of height/2 rows at stride/2
// The chroma formats need an even width and height (and i420 an even
// stride). The luma stride defaults to the width and may not be smaller.
enum class RawFormat { Y8, Nv12, Nv21, I420 };

bool ParseRawFormat(const std::string& name, RawFormat* out);
const char* RawFormatName(RawFormat format);

struct RawLayout {
    RawFormat format = RawFormat::Y8;
    int32_t width = 0;
    int32_t height = 0;
    int32_t lumaStride = 0;
    uint64_t lumaBytes = 0;   // lumaStride * height
    uint64_t frameBytes = 0;  // luma plus chroma
};

// Validates the geometry and computes the frame size; lumaStride 0 means
// the width.
bool MakeRawLayout(RawFormat format, int32_t width, int32_t height, int32_t lumaStride,
                   RawLayout* out, std::string* error);

// The number of whole frames in a file of fileSize bytes; a size that is not
// a positive whole number of frames is an error.
bool CountRawFrames(uint64_t fileSize, const RawLayout& layout, uint64_t* frames,
                    std::string* error);

// One frame of a buffer that holds whole frames: its luma plane (at
// layout.lumaStride) and its chroma bytes, which the tool passes unchanged.
struct RawFrameView {
    const uint8_t* luma = nullptr;
    const uint8_t* chroma = nullptr;
    size_t chromaBytes = 0;
};

bool SplitRawFrame(const uint8_t* data, size_t size, const RawLayout& layout, uint64_t index,
                   RawFrameView* out, std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_IMAGE_IO_H
