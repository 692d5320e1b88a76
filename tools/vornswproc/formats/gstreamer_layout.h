// GStreamer's default layout of a raw frame (what videotestsrc, a decoder
// or rawvideoparse without options give): every row padded to 4 bytes,
// 4:2:0 luma padded to an even number of rows, 4:2:2 chroma rows half of
// the width rounded up to 8.
#ifndef VORNSWPROC_GSTREAMER_LAYOUT_H
#define VORNSWPROC_GSTREAMER_LAYOUT_H

#include <cstdint>

#include "formats/raw_layout.h"

namespace VornTool {

// The strides, offsets and frame size of a frame of this format and size
// in GStreamer's layout, as --plane-strides, --plane-offsets and
// --frame-size would give them.
RawLayoutRequest GstreamerLayout(RawFormat format, int32_t width, int32_t height);

}  // namespace VornTool

#endif  // VORNSWPROC_GSTREAMER_LAYOUT_H
