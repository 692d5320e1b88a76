// Calls SWAlgoProcess COUNT times on one GTM request, for counting the
// instructions of a call under Valgrind (bench/call-instructions.sh): the
// difference between two counts is the cost of the calls alone.
//
//   vorn_call_instructions COUNT SIDE TOP adaptive|fixed [silent|file|none]
// A SIDE x SIDE plane of uniform noise over 0..TOP; the fixed flavour with
// gamma 2.2 and gain 1. The log lines go to the host's silent sink (the
// default), to stderr as lines to a file (the caller redirects it), or to
// nobody: the thread's discarding sink, which a library older than it does
// not have (then the silent sink). Exits nonzero if a call fails.
#include <dlfcn.h>
#include <vorn/hostplatform.h>
#include <vorn/swprocessalgo.h>

#include "request_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

void ChooseSink(const char* lines) {
    if (std::strcmp(lines, "file") == 0) {
        VornHost::SetLogSink(VornHost::LogSink::Stderr);
        return;
    }
    VornHost::SetLogSink(VornHost::LogSink::Silent);
    if (std::strcmp(lines, "none") == 0) {
        void* discard = dlsym(RTLD_DEFAULT, "VornHostDiscardLogLine");
        if (discard != nullptr)
            VornHostSetThreadLogSink(
                VornLogSink{reinterpret_cast<VornLogSinkFunction>(discard), nullptr});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s COUNT SIDE TOP adaptive|fixed [silent|file|none]\n",
                     argv[0]);
        return 2;
    }
    ChooseSink(argc == 6 ? argv[5] : "silent");
    const long count = std::atol(argv[1]);
    const int side = std::atoi(argv[2]);
    const unsigned top = static_cast<unsigned>(std::atoi(argv[3]));
    const bool adaptive = std::strcmp(argv[4], "adaptive") == 0;
    std::vector<uint8_t> src(static_cast<size_t>(side) * side), dst(src.size());
    std::mt19937 rng(1234);
    for (auto& v : src) v = static_cast<uint8_t>(rng() % (top + 1));
    VornTest::GtmCase c;
    c.width = c.height = c.stride = side;
    c.adaptive = adaptive ? 1 : 0;
    c.fixed = adaptive ? 0 : 1;
    c.gamma = 2.2f;
    c.gain = 1.0f;
    Vorn::SWProcGTMParams params = VornTest::MakeGtmParams(c, src.data(), dst.data());
    Vorn::SWAlgoRequest request =
        VornTest::MakeRequest(&params, VORN_SW_PARAM_SIZE, Vorn::SWAlgoGTM);
    for (long i = 0; i < count; ++i)
        if (SWAlgoProcess(&request) != Vorn::SWResultSuccess) return 1;
    return 0;
}
