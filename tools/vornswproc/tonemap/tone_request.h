// What the tool asks of the library, and the one place that fills the
// library's records and calls SWAlgoProcess.
#ifndef VORNSWPROC_TONE_REQUEST_H
#define VORNSWPROC_TONE_REQUEST_H

#include <cstddef>
#include <cstdint>

#include "vorn/swprocessalgo.h"

namespace VornTool {

enum class ToneKind { AdaptiveGtm, FixedGtm, Ltm };

struct ToneRequest {
    ToneKind kind = ToneKind::AdaptiveGtm;
    float gamma = 1.0f;
    float gain = 1.0f;
    float contrast = 1.0f;
    float grayPoint = 0.5f;
    float clipLimit = 2.0f;
    int32_t gridX = 8;
    int32_t gridY = 8;
    bool inPlace = false;
};

// The bytes from a plane's first byte that the request may read and write
// in the input plane and in the output plane (see plane_extent.h): what
// every buffer handed to MapPlane holds. 0 for a plane the library rejects.
uint64_t PlaneBytes(ToneKind kind, int32_t width, int32_t height, int32_t stride);

// Maps one 8-bit plane through the library. Without inPlace the result goes
// to `output` (laid out like the input); with inPlace it overwrites `input`
// and `output` is not passed to the library. inputBytes and outputBytes are
// the sizes of the two buffers from the plane's first byte: a buffer smaller
// than PlaneBytes() is never handed to the library (SWResultInvalidArg,
// nothing read or written).
Vorn::SWResult MapPlane(const ToneRequest& request, uint8_t* input, size_t inputBytes,
                        uint8_t* output, size_t outputBytes, int32_t width, int32_t height,
                        int32_t stride);

// MapPlane for buffers the caller has checked itself against
// VornPlaneExtentOf, negative strides included (the Python binding checks
// them against the memory of the arrays they are views of).
Vorn::SWResult MapCheckedPlane(const ToneRequest& request, uint8_t* input, uint8_t* output,
                               int32_t width, int32_t height, int32_t stride);

// "SWResultSuccess" and so on; "unknown" for any other value.
const char* ResultName(Vorn::SWResult result);

}  // namespace VornTool

#endif  // VORNSWPROC_TONE_REQUEST_H
