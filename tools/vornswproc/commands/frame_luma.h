// One frame of an input mapped by the adaptive GTM, its luma planes before
// and after kept: the first frame of a PGM or PNG image, a y4m stream or a
// raw sequence, read with the readers gtm uses. `curve IN` takes the curve
// the library applied to that frame from them.
#ifndef VORNSWPROC_FRAME_LUMA_H
#define VORNSWPROC_FRAME_LUMA_H

#include <cstdint>
#include <string>
#include <vector>

#include "formats/raw_options.h"
#include "tonemap/library_report.h"
#include "tonemap/tone_request.h"

namespace VornTool {

struct FrameLuma {
    std::vector<uint8_t> in;                // the frame's luma, rows packed
    std::vector<uint8_t> out;               // as the library mapped it
    LibraryReport report;                   // what the library said of that call
    std::vector<VornHost::LogEntry> lines;  // its lines (of the image's call; none for a sequence)
    Vorn::SWResult result = Vorn::SWResultSuccess;
};

// Maps the first frame of `path` ("-": standard input) with `request`:
// raw when raw.given, else PGM, PNG or y4m by content. Returns the exit
// code; on a failure the message is printed.
int MapFirstFrame(const std::string& path, const RawFrameOptions& raw, const ToneRequest& request,
                  FrameLuma* frame);

}  // namespace VornTool

#endif  // VORNSWPROC_FRAME_LUMA_H
