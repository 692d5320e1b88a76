// A C++ client of the installed library: the records in namespace Vorn, a
// result code other than success handed through, and the library's global
// operators serving this process.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <vorn/swprocessalgo.h>

// A sanitizer's runtime replaces the library's operator new in this process.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORN_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VORN_SANITIZER_BUILD 1
#endif
#endif

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "c++ consumer: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main() {
    constexpr int kSide = 4;
    std::vector<std::uint8_t> plane(kSide * kSide, 200);

    Vorn::SWProcGTMParams params{};
    params.inPlace = 1;
    params.input.width = kSide;
    params.input.height = kSide;
    params.input.stride = kSide;
    params.input.buffer = plane.data();
    params.fixed = 1;
    params.gamma = 0.0f;  // reported, mapped with exponent 1.0, and failed
    params.gain = 1.0f;
    Vorn::SWAlgoRequest request{&params, sizeof(params), Vorn::SWAlgoGTM};
    Check(SWAlgoProcess(&request) == Vorn::SWResultFailed, "gamma 0 does not give SWResultFailed");

    request.paramSize = sizeof(params) - 1;
    Check(SWAlgoProcess(&request) == Vorn::SWResultInvalidArg, "short paramSize accepted");

#ifndef VORN_SANITIZER_BUILD
    // The library's operator new hands out zero-filled blocks.
    unsigned char* block = new unsigned char[64];
    Check(std::memcmp(block, std::vector<unsigned char>(64, 0).data(), 64) == 0,
          "operator new[] of the library did not zero the block");
    delete[] block;
#endif
    return failures == 0 ? 0 : 1;
}
