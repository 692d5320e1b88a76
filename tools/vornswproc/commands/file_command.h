// The gtm and ltm commands once their arguments are parsed: one image, raw
// sequence or y4m stream mapped by the library into its output, with the
// report and the per-frame table when asked for. This is the core the
// command line, the whole-command fuzz target and the tests call in-process.
#ifndef VORNSWPROC_FILE_COMMAND_H
#define VORNSWPROC_FILE_COMMAND_H

#include <cstdint>
#include <optional>
#include <string>

#include "commands/frame_range.h"
#include "formats/raw_options.h"
#include "tonemap/tone_request.h"

namespace VornTool {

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
    // gtm --report-frame: the frame the report shows, numbered as the input
    // numbers its frames (as --frames counts them); unset: the first mapped.
    std::optional<uint64_t> reportFrame;
    std::string statsPath;  // gtm --stats: the per-frame table of a sequence
    FrameRange frames;      // --frames: of a sequence, only these are mapped and written
    std::string jsonPath;   // gtm --json: what the library reported per frame ("-": stdout)
};

// Maps IN into OUT: PGM, PNG or y4m by content, raw with --format. Returns
// the exit code; callable in-process any number of times (nothing of a run
// outlives it but what it wrote).
int RunFile(const FileOptions& options, const ToneRequest& request);

}  // namespace VornTool

#endif  // VORNSWPROC_FILE_COMMAND_H
