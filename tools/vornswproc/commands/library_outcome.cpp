#include "commands/library_outcome.h"

#include <cstdio>

#include "commands/console.h"
#include "files/exit_codes.h"

namespace VornTool {
namespace {

const char* const kRejected =
    "the library rejected the request (SWResultInvalidArg); no output written";

std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

}  // namespace

std::string ResultLine(Vorn::SWResult result) {
    return std::string("result: ") + ResultName(result) + " (" + std::to_string(int(result)) + ")";
}

int ExitFor(Vorn::SWResult result) {
    return result == Vorn::SWResultFailed ? kExitLibraryFailed : kExitOk;
}

// The message of the library's last line (after its "Function() "), for
// messages that quote it; empty when it wrote none.
std::string LastLibraryLine(const std::vector<VornHost::LogEntry>& lines) {
    if (lines.empty()) return "";
    const std::string& text = lines.back().text;
    const size_t call = text.find("() ");
    return call == std::string::npos ? text : text.substr(call + 3);
}

// The fixed GTM with a gamma of zero or less: the library maps with
// exponent 1.0 and returns SWResultFailed; the run says so.
void ExplainFailedGamma(const ToneRequest& request, const std::string& libraryLine) {
    if (request.kind != ToneKind::FixedGtm) return;
    Complain(kExitLibraryFailed,
             "gamma " + Number(request.gamma) +
                 " is not above zero: the library tone-mapped with exponent 1.0 and returned "
                 "SWResultFailed" +
                 (libraryLine.empty() ? "" : " (library: " + libraryLine + ")") +
                 "; give a gamma above 0");
}

// Why the library rejected an LTM request: it takes the three factors above
// zero and a grid of at least 1x1, and says only "Invalid inputs".
std::string RejectedMessage(const ToneRequest& request, const std::string& libraryLine) {
    if (request.kind != ToneKind::Ltm) return kRejected;
    std::string named;
    auto name = [&named](bool bad, const std::string& value) {
        if (bad) named += (named.empty() ? "" : ", ") + value;
    };
    name(request.contrast <= 0.0f, "--contrast " + Number(request.contrast));
    name(request.grayPoint <= 0.0f, "--gray-point " + Number(request.grayPoint));
    name(request.clipLimit <= 0.0f, "--clip-limit " + Number(request.clipLimit));
    name(request.gridX < 1 || request.gridY < 1,
         "--grid " + std::to_string(request.gridX) + "x" + std::to_string(request.gridY));
    std::string message = "the library rejected the request (SWResultInvalidArg" +
                          (libraryLine.empty() ? "" : ": " + libraryLine) + ")";
    if (!named.empty())
        message +=
            ": it takes --contrast, --gray-point and --clip-limit above 0 and a --grid of "
            "at least 1x1, not " +
            named;
    return message + "; no output written (--verbose shows the library's lines)";
}

}  // namespace VornTool
