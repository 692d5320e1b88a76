// What a library call's result means for the run: the result line, the
// exit code, and the messages that say why the library failed or refused.
#ifndef VORNSWPROC_LIBRARY_OUTCOME_H
#define VORNSWPROC_LIBRARY_OUTCOME_H

#include <string>
#include <vector>

#include "tonemap/tone_request.h"
#include "vorn/hostplatform.h"

namespace VornTool {

// "result: SWResultOk" and the like.
std::string ResultLine(Vorn::SWResult result);
// The exit code of a run that ends with the library's result.
int ExitFor(Vorn::SWResult result);

// The message of the library's last line (after its "Function() "), for
// messages that quote it; empty when it wrote none.
std::string LastLibraryLine(const std::vector<VornHost::LogEntry>& lines);

// The fixed GTM with a gamma of zero or less: the library maps with
// exponent 1.0 and returns SWResultFailed; says so on stderr.
void ExplainFailedGamma(const ToneRequest& request, const std::string& libraryLine);

// Why the library rejected a request (SWResultInvalidArg): for LTM, which
// of its factors are out of range, since the library says only "Invalid
// inputs".
std::string RejectedMessage(const ToneRequest& request, const std::string& libraryLine);

}  // namespace VornTool

#endif  // VORNSWPROC_LIBRARY_OUTCOME_H
