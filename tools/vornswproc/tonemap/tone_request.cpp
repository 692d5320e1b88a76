/*
 * Turns a ToneRequest and bare plane pointers into the library's parameter records and makes the
 * SWAlgoProcess call. MapPlane measures the plane with PlaneBytes, turns away buffers that are too
 * short, then hands over to MapCheckedPlane, which callers with bounds checks of their own enter
 * directly. MapCheckedPlane builds an LTM or a GTM record on its stack, with FillPlanes setting
 * the part both share, so the records last only for the call.
 */
#include "tonemap/tone_request.h"

#include <cstring>

#include "tonemap/plane_extent.h"

namespace VornTool {
namespace {

// The LTM and GTM records are different types with these fields in common, so the caller passes
// pointers to the fields, not the record.
void FillPlanes(const ToneRequest& request, uint8_t* input, uint8_t* output, int32_t width,
                int32_t height, int32_t stride, int32_t* inPlace, Vorn::SWProcImage* in,
                Vorn::SWProcImage* out) {
    *inPlace = request.inPlace ? 1 : 0;
    in->width = width;
    in->height = height;
    in->stride = stride;
    in->buffer = input;
    // The library reads only the output buffer, but a caller describes the
    // plane fully all the same.
    *out = *in;
    // In place, the caller's output pointer is dropped here, whatever it was.
    out->buffer = request.inPlace ? nullptr : output;
}

}  // namespace

uint64_t PlaneBytes(ToneKind kind, int32_t width, int32_t height, int32_t stride) {
    // Both GTM kinds run as one algorithm type, so they get the same extent.
    const uint32_t type = kind == ToneKind::Ltm ? Vorn::SWAlgoLTM : Vorn::SWAlgoGTM;
    const VornPlaneExtent extent = VornPlaneExtentOf(type, width, height, stride);
    // The tool's planes have positive strides: nothing before the buffer.
    return extent.low == 0 ? extent.length : 0;
}

Vorn::SWResult MapPlane(const ToneRequest& request, uint8_t* input, size_t inputBytes,
                        uint8_t* output, size_t outputBytes, int32_t width, int32_t height,
                        int32_t stride) {
    const uint64_t touched = PlaneBytes(request.kind, width, height, stride);
    // The zero test has to stand alone, since no size is less than 0 and a rejected plane would
    // otherwise pass. The output size counts only when that buffer is going to be used.
    if (touched == 0 || inputBytes < touched || (!request.inPlace && outputBytes < touched))
        return Vorn::SWResultInvalidArg;
    return MapCheckedPlane(request, input, output, width, height, stride);
}

Vorn::SWResult MapCheckedPlane(const ToneRequest& request, uint8_t* input, uint8_t* output,
                               int32_t width, int32_t height, int32_t stride) {
    Vorn::SWAlgoRequest call;
    // Fields not assigned below reach the library as zero.
    std::memset(&call, 0, sizeof call);
    call.paramSize = VORN_SW_PARAM_SIZE;
    if (request.kind == ToneKind::Ltm) {
        Vorn::SWProcLTMParams params;
        std::memset(&params, 0, sizeof params);
        FillPlanes(request, input, output, width, height, stride, &params.inPlace, &params.input,
                   &params.output);
        params.contrastFactor = request.contrast;
        params.normalizedGrayPoint = request.grayPoint;
        params.clipLimit = request.clipLimit;
        params.gridX = request.gridX;
        params.gridY = request.gridY;
        call.params = &params;
        call.algoType = Vorn::SWAlgoLTM;
        return SWAlgoProcess(&call);
    }
    Vorn::SWProcGTMParams params;
    std::memset(&params, 0, sizeof params);
    FillPlanes(request, input, output, width, height, stride, &params.inPlace, &params.input,
               &params.output);
    const bool adaptive = request.kind == ToneKind::AdaptiveGtm;
    // Exactly one of the two flags is set; gamma and gain are handed over in either mode.
    params.adaptive = adaptive ? 1 : 0;
    params.fixed = adaptive ? 0 : 1;
    params.gamma = request.gamma;
    params.gain = request.gain;
    call.params = &params;
    call.algoType = Vorn::SWAlgoGTM;
    return SWAlgoProcess(&call);
}

const char* ResultName(Vorn::SWResult result) {
    switch (result) {
        case Vorn::SWResultSuccess: return "SWResultSuccess";
        case Vorn::SWResultFailed: return "SWResultFailed";
        case Vorn::SWResultInvalidArg: return "SWResultInvalidArg";
    }
    return "unknown";
}

}  // namespace VornTool
