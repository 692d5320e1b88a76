/* A C client of the installed library: a rejected request and an LTM
 * pass-through into a separate output plane, and the installed version
 * macros against the version the package (pkg-config or CMake) declares,
 * given as VORN_EXPECTED_VERSION. Exits nonzero on any mismatch. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vorn/swprocessalgo.h>
#include <vorn/swprocessalgo_version.h>

#ifndef VORN_EXPECTED_VERSION
#error "build with -DVORN_EXPECTED_VERSION=\"<the package's version>\""
#endif

enum { kWidth = 3, kHeight = 2, kStride = 8, kPlaneBytes = kHeight * kStride };

static int Check(int ok, const char* what) {
    if (!ok) fprintf(stderr, "c consumer: %s\n", what);
    return ok ? 0 : 1;
}

int main(void) {
    int failures = 0;
    char composed[64];
    snprintf(composed, sizeof(composed), "%d.%d.%d", VORN_SWPROCESSALGO_VERSION_MAJOR,
             VORN_SWPROCESSALGO_VERSION_MINOR, VORN_SWPROCESSALGO_VERSION_PATCH);
    if (strcmp(VORN_SWPROCESSALGO_VERSION_STRING, VORN_EXPECTED_VERSION) != 0 ||
        strcmp(composed, VORN_EXPECTED_VERSION) != 0)
        fprintf(stderr, "c consumer: header version %s (%s) is not the package's %s\n",
                VORN_SWPROCESSALGO_VERSION_STRING, composed, VORN_EXPECTED_VERSION);
    failures += strcmp(composed, VORN_EXPECTED_VERSION) != 0 ||
                strcmp(VORN_SWPROCESSALGO_VERSION_STRING, VORN_EXPECTED_VERSION) != 0;
    failures += Check(VORN_SWPROCESSALGO_VERSION == VORN_SWPROCESSALGO_VERSION_MAJOR * 10000 +
                                                        VORN_SWPROCESSALGO_VERSION_MINOR * 100 +
                                                        VORN_SWPROCESSALGO_VERSION_PATCH,
                      "VORN_SWPROCESSALGO_VERSION does not order as its parts");
    failures += Check(SWAlgoProcess(NULL) == SWResultInvalidArg, "null request not rejected");

    uint8_t input[kPlaneBytes];
    uint8_t output[kPlaneBytes + 8];
    for (int i = 0; i < kPlaneBytes; ++i) input[i] = (uint8_t)(7 * i + 1);
    memset(output, 0xEE, sizeof(output));

    SWProcLTMParams params;
    memset(&params, 0, sizeof(params));
    params.input.width = kWidth;
    params.input.height = kHeight;
    params.input.stride = kStride;
    params.input.buffer = input;
    params.output.buffer = output;
    params.contrastFactor = 1.0f;
    params.normalizedGrayPoint = 0.5f;
    params.clipLimit = 2.0f;
    params.gridX = 8;
    params.gridY = 8;
    SWAlgoRequest request = {&params, (uint32_t)sizeof(params), SWAlgoLTM};

    failures += Check(SWAlgoProcess(&request) == SWResultSuccess, "LTM request failed");
    /* Whole rows are copied, the bytes past the width included; nothing after. */
    failures += Check(memcmp(output, input, kPlaneBytes) == 0, "output is not a copy of input");
    for (int i = kPlaneBytes; i < (int)sizeof(output); ++i)
        failures += Check(output[i] == 0xEE, "byte past the plane written");
    return failures == 0 ? 0 : 1;
}
