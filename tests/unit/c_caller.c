/* A caller written in C: the public header must compile as C, and the entry
 * point must work through the shared library. Exits with 0 on success. */
#include <stdio.h>
#include <string.h>

#include "vorn/swprocessalgo.h"

static int Check(int condition, const char* what) {
    if (!condition) fprintf(stderr, "c_caller: %s\n", what);
    return condition ? 0 : 1;
}

int main(void) {
    /* A 2x2 plane 0, 0, 0, 3: gain 10 and gamma 1.4 map 3 to 55. */
    uint8_t input[4] = {0, 0, 0, 3};
    uint8_t output[4] = {9, 9, 9, 9};
    SWProcGTMParams params;
    SWAlgoRequest request;
    int failures = 0;

    memset(&params, 0, sizeof(params));
    params.inPlace = 0;
    params.input.width = 2;
    params.input.height = 2;
    params.input.stride = 2;
    params.input.buffer = input;
    params.output.buffer = output;
    params.adaptive = 1;

    request.params = &params;
    request.paramSize = VORN_SW_PARAM_SIZE;
    request.algoType = SWAlgoGTM;

    failures += Check(sizeof(SWProcGTMParams) == 208 && sizeof(SWProcLTMParams) == 208 &&
                          sizeof(SWProcImage) == 88 && sizeof(SWAlgoRequest) == 16,
                      "record sizes");
    failures += Check(SWAlgoProcess(&request) == SWResultSuccess, "adaptive request succeeds");
    failures += Check(output[0] == 0 && output[1] == 0 && output[2] == 0 && output[3] == 55,
                      "output plane 0 0 0 55");
    failures += Check(SWAlgoProcess(NULL) == SWResultInvalidArg, "null request rejected");
    return failures == 0 ? 0 : 1;
}
