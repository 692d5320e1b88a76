// PGM and PNG images in memory: readers, writers and the limits they keep.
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

// Checks a declared geometry against the limits above before any
// allocation: false with a message for a zero side, a side beyond
// kMaxDimension or more than kMaxPixels pixels.
bool CheckDimensions(uint64_t width, uint64_t height, std::string* error);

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

// A PGM or PNG file already recognised as `kind` (Pgm or Png).
bool DecodeImage(FileKind kind, const std::vector<uint8_t>& file, Image* out, std::string* error);

// Writers. PGM takes a 1-channel image only.
bool EncodePgm(const Image& image, std::vector<uint8_t>* out, std::string* error);
bool EncodePng(const Image& image, std::vector<uint8_t>* out, std::string* error);
// Where an encoder hands its bytes as they come; false stops the encoding.
using ByteSink = std::function<bool(const uint8_t* data, size_t size)>;
// The PNG written through `sink` instead of held whole: false with a message
// when the image does not match its size or the sink refused a piece (the
// sink keeps its own reason).
bool EncodePng(const Image& image, const ByteSink& sink, std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_IMAGE_IO_H
