// The curve command: the library's tone curve for a request, printed as a
// table and drawn with --plot.
#ifndef VORNSWPROC_CURVE_COMMAND_H
#define VORNSWPROC_CURVE_COMMAND_H

#include <string>

#include "tonemap/tone_request.h"

namespace VornTool {

// Options of the curve command.
struct CurveOptions {
    bool adaptive = false;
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
