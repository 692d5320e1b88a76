// Raw multi-frame files and y4m streams, streamed through a few reused frame buffers: one
// thread reads frames, `jobs` threads map their luma planes through the
// library (each call's log lines captured on its own thread), and the
// calling thread reports and writes them in input order. Memory is a few
// frames, whatever the length of the input.
#ifndef VORNSWPROC_SEQUENCE_H
#define VORNSWPROC_SEQUENCE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/frame_range.h"
#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "tonemap/library_report.h"
#include "tonemap/tone_request.h"
#include "vorn/hostplatform.h"

namespace VornTool {

class InputFile;

// One frame as the library processed it.
struct FrameReport {
    uint64_t index = 0;  // 0-based within this input (not within --frames)
    Vorn::SWResult result = Vorn::SWResultSuccess;
    LibraryReport report;                   // parsed from that frame's own library lines
    std::vector<VornHost::LogEntry> lines;  // that frame's library lines, in order
    // The mean of the mapped luma plane; only when wantOutputMean.
    double outputMean = 0.0;
};

struct SequenceJob {
    std::string inPath;   // "-": standard input (a pipe works; frames are read as they come)
    std::string outPath;  // "-": standard output
    // outPath empty: frames are mapped but no output file is written (used by `stats`)
    RawLayout layout;  // raw input; a y4m stream's header gives its own
    // A y4m stream: its stream header is read first, every frame comes after
    // a FRAME line, and the output repeats both as they came.
    bool y4m = false;
    // When set, the input already open (inPath then only names it), its
    // first bytes already read into `head`.
    InputFile* input = nullptr;
    std::vector<uint8_t> head;
    ToneRequest request;
    // --frames: only these frames are mapped, reported and written (a y4m
    // output keeps its stream header); the others are read past.
    FrameRange frames;
    int jobs = 1;             // threads that call the library
    bool progress = false;    // draw a progress bar on stderr
    bool printLines = false;  // print every frame's library lines on stderr, in frame order
    // Called for every frame in frame order, on the calling thread, before
    // the frame is written.
    std::function<void(const FrameReport&)> onFrame;
    // Compute FrameReport::outputMean (an extra read of the mapped luma).
    bool wantOutputMean = false;
    // Keep one frame's luma planes, packed, in the outcome (for the
    // report's pictures, or curve IN): the frame numbered keepFrame as the
    // input numbers it (gtm --report-frame), or the first frame mapped.
    // Without keepLuma no copy of a frame outlives its slot. A keepFrame
    // past the input's last frame is bad input (exit 3), found before any
    // work where the input's size says how many frames it holds, else
    // once the input has ended; nothing is then put in place.
    static constexpr uint64_t kFirstMapped = ~uint64_t{0};
    bool keepLuma = false;
    uint64_t keepFrame = kFirstMapped;
};

struct SequenceOutcome {
    int exitCode = 0;
    std::string message;                            // one line when exitCode is not 0 or 1
    uint64_t frames = 0;                            // frames mapped (those of --frames)
    Vorn::SWResult result = Vorn::SWResultSuccess;  // the worst over all frames
    uint64_t failedFrames = 0;                      // frames that returned SWResultFailed
    RawLayout layout;                               // the frames' layout
    LibraryReport firstReport;    // what the library said of the first frame mapped
    bool firstUnchanged = false;  // the first frame's mapped luma equals its input
    // Only with keepLuma: the kept frame, as the input numbers it, what the
    // library said of it, and its luma before and after, rows packed.
    uint64_t keptFrame = 0;
    LibraryReport keptReport;
    std::vector<uint8_t> keptLumaIn;
    std::vector<uint8_t> keptLumaOut;
};

// The --jobs default: the fastest setting on 1080p NV12 as measured by
// bench/tool-sequence-bench.sh, since writing (then reading), not the
// library, bounds a sequence's speed. Reading and writing have threads of
// their own.
int DefaultJobs();

// Processes a whole raw input or y4m stream: exit 3 for an input that cannot
// be read or is not a whole number of frames (or a y4m stream whose headers
// are malformed or of a layout the tool does not read), 4 for an output that cannot be written,
// 5 (nothing written) when the library rejects the request.
SequenceOutcome RunSequence(const SequenceJob& job);

}  // namespace VornTool

#endif  // VORNSWPROC_SEQUENCE_H
