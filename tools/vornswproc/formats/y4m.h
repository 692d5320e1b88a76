// YUV4MPEG2 (y4m) streams, as ffmpeg (-f yuv4mpegpipe) and GStreamer's
// y4menc write them: one stream header line that gives the size, the rate
// and the chroma layout, then frames, each a "FRAME" line and the planes
// packed (luma, Cb, Cr). Parsed from memory, like the other readers.
#ifndef VORNSWPROC_Y4M_H
#define VORNSWPROC_Y4M_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/image_io.h"
#include "formats/raw_layout.h"

namespace VornTool {

// "YUV4MPEG2 ": the bytes a stream starts with.
constexpr size_t kY4mSignatureBytes = 10;
bool IsY4mSignature(const uint8_t* data, size_t size);

// Longest stream or frame header line accepted, its '\n' included.
constexpr size_t kMaxY4mHeaderBytes = 4096;

struct Y4mStream {
    std::string chroma;  // the C parameter, "420jpeg" when absent
    RawLayout layout;    // the frame's planes, packed
};

// One stream header line, from the signature to its '\n' included. The
// 8-bit layouts are accepted: 4:2:0 in each of its sitings (420jpeg,
// 420mpeg2, 420paldv, 420), 4:2:2, 4:4:4 and mono; any other is refused with
// its name.
bool ParseY4mHeader(const uint8_t* line, size_t size, Y4mStream* out, std::string* error);

// One frame header line, "FRAME" to its '\n' included, parameters allowed.
bool CheckY4mFrameHeader(const uint8_t* line, size_t size, std::string* error);

// A whole stream held in memory, walked one frame at a time (for callers
// that map a file rather than read it as it comes).
//
// The stream header line at the start of `data`: *headerBytes its length,
// '\n' included.
bool SplitY4mStreamHeader(const uint8_t* data, size_t size, Y4mStream* out, size_t* headerBytes,
                          std::string* error);

// One frame: its FRAME line at `offset` and the frame's planes after it.
struct Y4mFrameSpan {
    size_t headerOffset = 0;  // the FRAME line
    size_t headerBytes = 0;   // its length, '\n' included
    size_t frameOffset = 0;   // the planes, layout.frameBytes of them
    size_t next = 0;          // where the next frame's FRAME line begins
};

// The frame whose FRAME line begins at `offset` (just past the stream header
// or the previous frame). False with an empty *error when `offset` is the end
// of the data; false with a message for a bad FRAME line or a frame cut short.
bool SplitY4mFrame(const uint8_t* data, size_t size, size_t offset, const RawLayout& layout,
                   Y4mFrameSpan* out, std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_Y4M_H
