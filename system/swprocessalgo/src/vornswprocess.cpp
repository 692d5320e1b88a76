// The library's entry point: checks the request and hands its parameter
// record, unread, to the operator of its algorithm type, in the library's own
// floating-point mode.
#include "vornswprocess_fpenv.h"
#include "vornswprocess_operators.h"

#include "vornlog.h"

using namespace Vorn;

#define REPORT_INVALID_PARAM_32()                                                  \
    VORN_REPORT_ERROR("SWAlgoProcess", "[ERROR]%s %s:32 %s() Invalid input param", \
                      "[ERROR]Invalid input param")
#define REPORT_INVALID_PARAM_63()                                                  \
    VORN_REPORT_ERROR("SWAlgoProcess", "[ERROR]%s %s:63 %s() Invalid input param", \
                      "[ERROR]Invalid input param")

namespace {

SWResult Dispatch(SWAlgoRequest* request) {
    if (request == nullptr || request->params == nullptr || request->paramSize == 0) {
        REPORT_INVALID_PARAM_32();
        return SWResultInvalidArg;
    }
    const uint32_t algoType = request->algoType;
    const bool sizeMatches = request->paramSize == VORN_SW_PARAM_SIZE;
    if (algoType == SWAlgoLTM) {
        // A wrong size for a known type is the one silent rejection.
        if (!sizeMatches) return SWResultInvalidArg;
        return SWProcessApplyLTM(static_cast<const SWProcLTMParams*>(request->params));
    }
    if (algoType != SWAlgoGTM) {
        REPORT_INVALID_PARAM_63();
        return SWResultInvalidArg;
    }
    if (!sizeMatches) return SWResultInvalidArg;
    return SWProcessApplyGTM(static_cast<const SWProcGTMParams*>(request->params));
}

}  // namespace

// Every path that does floating-point work (the tables, the operators' float
// checks, the %f of the log lines) runs under the default mode.
extern "C" VORN_SWPA_EXPORT SWResult SWAlgoProcess(SWAlgoRequest* request) {
    const DefaultFloatMode mode;
    return Dispatch(request);
}
