// The y4m frame walk of `vornswproc tune`: a whole stream in memory, split
// into its frames' luma planes (fuzzed on its own: tune_frames_fuzzer).
#include <algorithm>
#include <cstring>

#include "files/exit_codes.h"
#include "formats/raw_layout.h"
#include "formats/y4m.h"
#include "tune_frames.h"

namespace VornTool {
namespace {

// Local to this file, as is its twin in tune_frames.cpp: the two do not clash at link time, but a
// change of wording has to be made in both.
std::string Size(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// Rows are copied one by one because the stride may exceed the width: with width 4 and stride 6,
// row 2 is read from byte 12 and written at byte 8, and the padding is dropped.
Image LumaPlane(const uint8_t* plane, const RawLayout& layout) {
    Image image;
    image.width = layout.width;
    image.height = layout.height;
    image.channels = 1;
    image.pixels.resize(size_t(layout.width) * size_t(layout.height));
    for (int32_t y = 0; y < layout.height; ++y)
        std::memcpy(image.pixels.data() + size_t(y) * size_t(layout.width),
                    plane + int64_t(y) * layout.planes[0].stride, size_t(layout.width));
    return image;
}

// The limit itself is allowed: 120 frames pass, 121 do not. `error` is written only when the
// answer is true.
bool TooManyFrames(size_t frames, const std::string& name, std::string* error) {
    if (frames <= kMaxTuneFrames) return false;
    *error = name + " has more than " + std::to_string(kMaxTuneFrames) +
             " frames; the page carries every frame: cut the sequence first";
    return true;
}

int ReadY4mFrames(const uint8_t* data, size_t size, const std::string& name, TuneFrames* out,
                  std::string* error) {
    if (size == 0) {
        *error = name + ": input is empty";
        return kExitBadInput;
    }
    const uint8_t* end = data + size;
    const uint8_t* at = data;
    // Gives the byte just past the next newline, so lengths taken from it include the newline, or
    // null when none lies within kMaxY4mHeaderBytes. The cap keeps a missing newline from causing
    // a scan through the frame data.
    auto line = [&](const uint8_t* from) -> const uint8_t* {
        const size_t room = std::min<size_t>(size_t(end - from), kMaxY4mHeaderBytes);
        const void* nl = std::memchr(from, '\n', room);
        return nl == nullptr ? nullptr : static_cast<const uint8_t*>(nl) + 1;
    };
    const uint8_t* headerEnd = line(at);
    Y4mStream stream;
    if (headerEnd == nullptr) {
        *error = name + ": y4m stream header without its line end";
        return kExitBadInput;
    }
    if (!ParseY4mHeader(at, size_t(headerEnd - at), &stream, error)) {
        *error = name + ": " + *error;
        return kExitBadInput;
    }
    at = headerEnd;
    const RawLayout& layout = stream.layout;
    // A stream may end only on a frame boundary; any byte after the last frame must begin another
    // whole one. Messages number frames from 0, the count stored so far.
    while (at < end) {
        const uint8_t* frameEnd = line(at);
        // The null test comes first, since the header check needs a line with a known length.
        if (frameEnd == nullptr || !CheckY4mFrameHeader(at, size_t(frameEnd - at), error)) {
            *error =
                name + ": frame " + std::to_string(out->frames.size()) + ": " +
                (frameEnd == nullptr ? std::string("FRAME line without its line end") : *error);
            return kExitBadInput;
        }
        // Compares the bytes left instead of advancing first, so no pointer past `end` is formed.
        if (uint64_t(end - frameEnd) < layout.frameBytes) {
            *error = name + ": frame " + std::to_string(out->frames.size()) + " is truncated";
            return kExitBadInput;
        }
        // The + 1 counts the frame about to be added, so the 121st is refused before it is copied.
        if (TooManyFrames(out->frames.size() + 1, name, error)) return kExitUsage;
        out->frames.push_back(LumaPlane(frameEnd + layout.planes[0].offset, layout));
        at = frameEnd + layout.frameBytes;
    }
    if (out->frames.empty()) {
        *error = name + ": y4m stream without a frame";
        return kExitBadInput;
    }
    out->facts = "y4m " + stream.chroma + " " + Size(layout.width, layout.height) + ", " +
                 std::to_string(out->frames.size()) +
                 (out->frames.size() == 1 ? " frame" : " frames") + " (luma shown)";
    return kExitOk;
}

}  // namespace VornTool
