// Exit codes of vornswproc, also listed in its --help and in docs/tool.md.
#ifndef VORNSWPROC_EXIT_CODES_H
#define VORNSWPROC_EXIT_CODES_H

namespace VornTool {

constexpr int kExitOk = 0;             // success
constexpr int kExitLibraryFailed = 1;  // the library returned SWResultFailed; output written
constexpr int kExitUsage = 2;          // bad command line
constexpr int kExitBadInput = 3;       // input missing, unreadable, malformed or too large
constexpr int kExitOutput = 4;         // output not written
constexpr int kExitRejected = 5;       // the library returned SWResultInvalidArg
constexpr int kExitReport = 6;         // the output was written, the report was not
constexpr int kExitSideOutput = 7;     // the output was written, its --stats table was not

}  // namespace VornTool

#endif  // VORNSWPROC_EXIT_CODES_H
