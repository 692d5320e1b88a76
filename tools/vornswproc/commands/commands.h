// The tool's commands once their arguments are parsed: run a file through
// the library, or print a curve. Each returns the process exit code.
#ifndef VORNSWPROC_COMMANDS_H
#define VORNSWPROC_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "formats/image_io.h"
#include "commands/sequence.h"
#include "tonemap/tone_request.h"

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
};

// Options of the gtm and ltm commands, parsed: the core that runs them
// takes no command-line text.
struct FileOptions {
    std::string in;   // "-": standard input
    std::string out;  // "-": standard output
    RawFrameOptions raw;
    int jobs = 0;  // 0: DefaultJobs()
    bool quiet = false;
    bool verbose = false;
    bool inPlace = false;
    bool overwrite = false;  // the output may be the input file itself
    std::string reportDir;
    std::string statsPath;  // gtm --stats: the per-frame table of a sequence
};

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

// Maps IN into OUT: PGM, PNG or y4m by content, raw with --format. Returns
// the exit code; callable in-process any number of times (nothing of a run
// outlives it but what it wrote).
int RunFile(const FileOptions& options, const ToneRequest& request);
// Prints (and plots) the library's curve for the request.
int RunCurve(const CurveOptions& options, const ToneRequest& request);

// The extension of a file name in lower case, without the dot; empty when
// the name has none.
std::string ExtensionOf(const std::string& path);
// Whether --plot may draw into `path` (.svg or .png; "-" when allowStdout).
// False with a message otherwise.
bool CheckPlotName(const std::string& path, bool allowStdout, std::string* error);

// Prints "vornswproc: <message>" on stderr and returns code.
int Complain(int code, const std::string& message);
// The raw frame options as the command line gives them.
struct RawFrameText {
    std::string format;
    std::string size;          // --size WxH
    int32_t stride = 0;        // --stride
    std::string planeStrides;  // --plane-strides S0,S1[,S2]
    std::string planeOffsets;  // --plane-offsets O0,O1[,O2]
    uint64_t frameSize = 0;    // --frame-size N
};
// Parses them; false with the usage message (a layout option without
// --format, a malformed size or list).
bool ParseRawFrameOptions(const RawFrameText& text, RawFrameOptions* out, std::string* error);
// The frame layout the options describe; false with the usage message.
bool RawLayoutOf(const RawFrameOptions& raw, RawLayout* layout, std::string* error);
// An input opened and its first bytes read, to tell a y4m stream from an
// image by its signature.
struct ProbedInput {
    InputFile file;
    std::vector<uint8_t> head;  // the bytes read (fewer than the signature at the end)
    bool y4m = false;
};
bool ProbeInput(const std::string& path, ProbedInput* input, std::string* error);
// The whole of a probed input (a PGM or PNG), at most maxBytes.
bool ReadProbedFile(ProbedInput* input, uint64_t maxBytes, std::vector<uint8_t>* out,
                    std::string* error);
// A sequence job reads the probed y4m stream from where the probe stopped.
void UseProbedInput(ProbedInput* input, SequenceJob* job);

// "WxH" of decimal integers; a leading '-' is accepted when allowSigned.
bool ParsePair(const std::string& text, bool allowSigned, int32_t* a, int32_t* b);

}  // namespace VornTool

#endif  // VORNSWPROC_COMMANDS_H
