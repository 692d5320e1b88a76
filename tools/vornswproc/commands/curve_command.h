// The curve command: the library's tone curve for a request, printed as a
// table and drawn with --plot.
#ifndef VORNSWPROC_CURVE_COMMAND_H
#define VORNSWPROC_CURVE_COMMAND_H

#include <string>

#include "formats/raw_options.h"
#include "tonemap/tone_request.h"

namespace VornTool {

// Options of the curve command.
struct CurveOptions {
    bool adaptive = false;
    // IN: the adaptive curve the library applied to the first frame of this
    // image or sequence, instead of the one for --mean.
    std::string input;
    RawFrameOptions raw;
    double mean = 50.0;
    float gamma = 1.0f;
    float gain = 1.0f;
    bool csv = false;
    std::string plot;
    bool quiet = false;
    bool verbose = false;
};

// Prints (and plots) the library's curve for the request; returns the exit
// code.
int RunCurve(const CurveOptions& options, const ToneRequest& request);

}  // namespace VornTool

#endif  // VORNSWPROC_CURVE_COMMAND_H
