// Raw multi-frame files: read in windows of whole frames, each frame's luma
// plane mapped by the library on a worker thread, frames written in input
// order. Reading the next window and writing the previous one overlap the
// mapping. Memory stays bounded by the windows, not by the file.
#ifndef VORNSWPROC_SEQUENCE_H
#define VORNSWPROC_SEQUENCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image_io.h"
#include "log_relay.h"
#include "tone_request.h"

namespace VornTool {

// Maps frames [0, count) of `in` into `out` on up to `jobs` threads. Each
// output frame starts as a copy of its input frame (chroma and row padding
// pass unchanged); then its luma plane is mapped by the library, in place in
// `out` when the request asks for it. results[i] receives frame i's result.
void MapFrames(const ToneRequest& request, const RawLayout& layout, const uint8_t* in, uint8_t* out,
               size_t count, int jobs, Vorn::SWResult* results);

struct SequenceJob {
    std::string inPath;
    std::string outPath;
    RawLayout layout;
    ToneRequest request;
    int jobs = 1;
    // Bytes of input per window; two input and two output windows are held.
    uint64_t windowBytes = uint64_t{64} << 20;
    bool progress = false;
};

struct SequenceOutcome {
    int exitCode = 0;
    std::string message;  // one line when exitCode is not 0 or 1
    uint64_t frames = 0;
    Vorn::SWResult result = Vorn::SWResultSuccess;  // the worst over all frames
    uint64_t failedFrames = 0;                      // frames that returned SWResultFailed
    size_t hiddenLogLines = 0;                      // library lines of frames after the first
    std::vector<uint8_t> firstLumaIn;               // first frame's luma, rows packed
    std::vector<uint8_t> firstLumaOut;
};

// Processes a whole raw file. The first frame runs alone so that its log
// lines are printed in full; the lines of later frames are counted.
SequenceOutcome RunSequence(const SequenceJob& job, LogRelay* log);

}  // namespace VornTool

#endif  // VORNSWPROC_SEQUENCE_H
