// Smoke test of the android backend: a null request is rejected with its
// error line, which the backend's liblog writes to stderr. Built against the
// static twin (VORN_SMOKE_TRACE), error trace markers are switched on first,
// so the same report also goes through libcutils' trace interface.
#include <cstdio>

#include <vorn/swprocessalgo.h>

#if defined(VORN_SMOKE_TRACE)
#include "vornlog.h"
#endif

int main() {
#if defined(VORN_SMOKE_TRACE)
    Vorn::TraceConfig.traceGroupMask = Vorn::LogGroupSWProc;
    Vorn::TraceConfig.traceErrors = 1;
#endif
    const Vorn::SWResult result = SWAlgoProcess(nullptr);
    if (result != Vorn::SWResultInvalidArg) {
        std::fprintf(stderr, "smoke: null request gave %d, not %d\n", static_cast<int>(result),
                     static_cast<int>(Vorn::SWResultInvalidArg));
        return 1;
    }
    return 0;
}
