// The raw frame options (--format, --size, --stride, --plane-strides,
// --plane-offsets, --frame-size): their text parsed into numbers, and the
// frame layout the numbers describe.
#ifndef VORNSWPROC_RAW_OPTIONS_H
#define VORNSWPROC_RAW_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "formats/raw_layout.h"

namespace VornTool {

// What --format, --size, --stride, --plane-strides, --plane-offsets and
// --frame-size say, as numbers; the geometry is checked when it is used.
struct RawFrameOptions {
    bool given = false;  // --format: the input is raw
    RawFormat format = RawFormat::Y8;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;                 // 0: the width
    std::vector<int64_t> planeStrides;  // one a plane; empty: packed
    std::vector<int64_t> planeOffsets;  // one a plane; empty: packed
    uint64_t frameSize = 0;             // 0: the end of the last plane
    bool gstreamerLayout = false;       // --layout gstreamer: GStreamer's default layout
};

// The raw frame options as the command line gives them.
struct RawFrameText {
    std::string format;
    std::string size;          // --size WxH
    int32_t stride = 0;        // --stride
    std::string planeStrides;  // --plane-strides S0,S1[,S2]
    std::string planeOffsets;  // --plane-offsets O0,O1[,O2]
    uint64_t frameSize = 0;    // --frame-size N
    std::string layout;        // --layout packed|gstreamer; empty: packed
};
// Parses them; false with the usage message (a layout option without
// --format, a malformed size or list).
bool ParseRawFrameOptions(const RawFrameText& text, RawFrameOptions* out, std::string* error);
// The frame layout the options describe; false with the usage message.
bool RawLayoutOf(const RawFrameOptions& raw, RawLayout* layout, std::string* error);

// "WxH" of decimal integers; a leading '-' is accepted when allowSigned.
bool ParsePair(const std::string& text, bool allowSigned, int32_t* a, int32_t* b);

}  // namespace VornTool

#endif  // VORNSWPROC_RAW_OPTIONS_H
