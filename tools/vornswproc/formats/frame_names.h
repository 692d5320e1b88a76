// The names users bring for raw frame formats and sizes: the tool's own
// (y8, nv12, i420, ...), GStreamer's (GRAY8, I420, Y42B, Y444, ...) and
// ffmpeg's pixel formats (gray, yuv420p, yuv422p, yuv444p, nv12, ...), and
// ffmpeg's size names (hd720, vga, 4k, ...).
#ifndef VORNSWPROC_FRAME_NAMES_H
#define VORNSWPROC_FRAME_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "formats/image_io.h"
#include "formats/raw_layout.h"

namespace VornTool {

// Any of the three names of a format, in any case.
bool ParseFormatName(const std::string& name, RawFormat* out);

// Every name ParseFormatName takes, lower case: the tool's, then
// GStreamer's and ffmpeg's where they differ.
std::vector<std::string> FormatNames();

// One of ffmpeg's size names, in any case ("hd720": 1280x720); false for
// anything else (a WxH is the caller's to read).
bool ParseSizeName(const std::string& name, int32_t* width, int32_t* height);

}  // namespace VornTool

#endif  // VORNSWPROC_FRAME_NAMES_H
