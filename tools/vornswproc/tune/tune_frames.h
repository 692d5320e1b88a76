// The frames `vornswproc tune` puts into its page, read with the tool's own
// readers: a PGM or PNG still (colour kept), or the luma planes of a y4m
// stream or a raw sequence.
#ifndef VORNSWPROC_TUNE_FRAMES_H
#define VORNSWPROC_TUNE_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/image_io.h"
#include "formats/raw_layout.h"

namespace VornTool {

// A page carries every frame inside it: a short sequence only.
constexpr size_t kMaxTuneFrames = 120;

// The input as the command line names it (the gtm command's options).
struct TuneInput {
    std::string in;
    std::string format;  // raw: --format, else empty
    std::string size;
    int32_t stride = 0;
    std::string planeStrides;
    std::string planeOffsets;
    uint64_t frameSize = 0;
};

struct TuneFrames {
    // A still as read (1 to 4 channels), or each frame's luma plane (1 channel).
    std::vector<Image> frames;
    std::string facts;  // "PNG 640x480, RGB", "y4m 420jpeg 1920x1080, 30 frames", ...
};

// The tool's exit code: kExitOk, or kExitUsage / kExitBadInput with a message.
int ReadTuneFrames(const TuneInput& input, TuneFrames* out, std::string* error);

// The luma plane of one frame of `layout` from its first byte, rows packed.
Image LumaPlane(const uint8_t* plane, const RawLayout& layout);

// True, with the message, when a sequence of `frames` frames is too long
// for a page.
bool TooManyFrames(size_t frames, const std::string& name, std::string* error);

// The luma planes of a whole y4m stream in memory (`name` for messages): its
// header line, then frames, each a FRAME line and the frame's bytes, to the
// end. kExitOk; kExitBadInput for a malformed or truncated stream or one
// without a frame; kExitUsage for more than kMaxTuneFrames frames.
int ReadY4mFrames(const uint8_t* data, size_t size, const std::string& name, TuneFrames* out,
                  std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_TUNE_FRAMES_H
