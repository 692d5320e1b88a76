// Tone-mapping operators: the GTM selection with its adaptive and fixed
// flavours, the tone-table application they share, and the LTM pass-through.
//
// All arithmetic is IEEE 754 single precision, rounding to nearest, with no
// contraction of multiply and add: the tables are part of the interface and
// must come out the same on every target.
#include <stdint.h>

#include "vornlog.h"
#include "vornswprocess_operators.h"
#include "vornswprocess_planes.h"
#include "vornswprocess_tonetable.h"

using namespace Vorn;

namespace {

// Adaptive flavour.
constexpr float kLumaFloor = 1.0f;
constexpr float kGainNumerator = 100.0f;
constexpr float kGainMin = 1.0f;
constexpr float kGainMax = 10.0f;
// The gamma of the adaptive flavour steps up with the gain: the first step
// whose threshold the gain exceeds applies, else kGammaAtLowGain.
struct GammaStep {
    float gainAbove;
    float gamma;
};
constexpr GammaStep kGammaSteps[] = {{3.0f, 1.4f}, {2.0f, 1.2f}, {1.5f, 1.1f}};
constexpr float kGammaAtLowGain = 1.0f;

// Fixed flavour.
constexpr float kFallbackExponent = 1.0f;

// Plane geometry, read once field by field: reserved bytes are never touched.
struct PlaneView {
    const uint8_t* src;
    uint8_t* dst;
    int32_t width;
    int32_t height;
    int32_t stride;
};

PlaneView DestinationView(const SWProcGTMParams* params) {
    PlaneView view;
    view.src = params->input.buffer;
    view.dst = params->inPlace != 0 ? params->input.buffer : params->output.buffer;
    view.width = params->input.width;
    view.height = params->input.height;
    view.stride = params->input.stride;
    return view;
}

// Maps every pixel of the input plane through `toneTable` into the
// destination plane (the input plane itself when in place).
void ApplyToneTable(const SWProcGTMParams* params, const uint8_t* toneTable) {
    const PlaneView view = DestinationView(params);
    Kernels::MapPlane(view.src, view.dst, view.width, view.height, view.stride, toneTable);
}

struct AdaptiveFactors {
    float gain;
    float gamma;
};

AdaptiveFactors ComputeAdaptiveGTMparams(const SWProcImage& input) {
    const uint64_t sum = Kernels::SumPlane(input.buffer, input.width, input.height, input.stride);
    const int64_t pixelCount = static_cast<int64_t>(input.width) * input.height;
    const float mean = static_cast<float>(sum) / static_cast<float>(pixelCount);
    const float luma = mean > kLumaFloor ? mean : kLumaFloor;

    float gain = kGainNumerator / luma;
    if (gain < kGainMin) gain = kGainMin;
    if (gain > kGainMax) gain = kGainMax;

    float gamma = kGammaAtLowGain;
    for (const GammaStep& step : kGammaSteps) {
        if (gain > step.gainAbove) {
            gamma = step.gamma;
            break;
        }
    }

    VORN_REPORT_ERROR("ComputeAdaptiveGTMparams",
                      "[ERROR]%s %s:190 %s() SWTonemap_stats mean luma: %f, gain_factor: %f, "
                      "gamma_factor: %f",
                      "[ERROR]SWTonemap_stats mean luma: %f, gain_factor: %f, gamma_factor: %f",
                      luma, gain, gamma);
    return {gain, gamma};
}

}  // namespace

namespace Vorn {

SWResult SWProcessApplyAdaptiveGTM(const SWProcGTMParams* params) {
    const AdaptiveFactors factors = ComputeAdaptiveGTMparams(params->input);
    VORN_REPORT_ERROR("SWProcessApplyAdaptiveGTM",
                      "[ERROR]%s %s:259 %s() Applying GTM adaptive=%d width: %d, height: %d, "
                      "stride: %d, gamma: %f, gain: %f",
                      "[ERROR]Applying GTM adaptive=%d width: %d, height: %d, stride: %d, gamma: "
                      "%f, gain: %f",
                      params->adaptive, params->input.width, params->input.height,
                      params->input.stride, factors.gamma, factors.gain);
    uint8_t toneTable[Kernels::kTableSize];
    ToneTable::BuildAdaptive(factors.gain, factors.gamma, toneTable);
    ApplyToneTable(params, toneTable);
    return SWResultSuccess;
}

SWResult SWProcessApplyFixedGTM(const SWProcGTMParams* params) {
    const float gamma = params->gamma;
    const float gain = params->gain;
    VORN_REPORT_ERROR("SWProcessApplyFixedGTM",
                      "[ERROR]%s %s:305 %s() Applying Fixed GTM, width: %d, height: %d, stride: "
                      "%d, gamma: %f, gain: %f",
                      "[ERROR]Applying Fixed GTM, width: %d, height: %d, stride: %d, gamma: %f, "
                      "gain: %f",
                      params->input.width, params->input.height, params->input.stride, gamma, gain);

    // Ordered comparison: -0.0 fails the check, a NaN passes it.
    SWResult result = SWResultSuccess;
    float exponent;
    if (gamma <= 0.0f) {
        VORN_REPORT_ERROR("SWProcessApplyFixedGTM", "[ERROR]%s %s:309 %s() Invalid values %f %f",
                          "[ERROR]Invalid values %f %f", gamma, gain);
        result = SWResultFailed;
        exponent = kFallbackExponent;
    } else {
        exponent = 1.0f / gamma;
    }

    uint8_t toneTable[Kernels::kTableSize];
    ToneTable::BuildFixed(gain, exponent, toneTable);
    ApplyToneTable(params, toneTable);
    return result;
}

}  // namespace Vorn

extern "C" SWResult SWProcessApplyGTM(const SWProcGTMParams* params) {
    if (params == nullptr || params->input.buffer == nullptr || params->input.width == 0 ||
        params->input.stride == 0 || params->input.height == 0) {
        VORN_REPORT_ERROR("SWProcessApplyGTM", "[ERROR]%s %s:353 %s() Invalid inputs",
                          "[ERROR]Invalid inputs");
        return SWResultInvalidArg;
    }
    if (params->inPlace == 0 && params->output.buffer == nullptr) {
        VORN_REPORT_ERROR("SWProcessApplyGTM", "[ERROR]%s %s:361 %s() Invalid output image",
                          "[ERROR]Invalid output image");
        return SWResultInvalidArg;
    }
    if (params->adaptive == 1) return SWProcessApplyAdaptiveGTM(params);
    if (params->fixed == 1) return SWProcessApplyFixedGTM(params);
    VORN_REPORT_ERROR("SWProcessApplyGTM", "[ERROR]%s %s:377 %s() Invalid GTM option!",
                      "[ERROR]Invalid GTM option!");
    return SWResultInvalidArg;
}

extern "C" SWResult SWProcessApplyLTM(const SWProcLTMParams* params) {
    // Ordered comparisons: zero, -0.0, negatives and -inf are rejected; a NaN
    // of either sign and +inf pass.
    if (params == nullptr || params->input.buffer == nullptr || params->input.width == 0 ||
        params->input.stride == 0 || params->input.height == 0 || params->contrastFactor <= 0.0f ||
        params->normalizedGrayPoint <= 0.0f || params->clipLimit <= 0.0f || params->gridX < 1 ||
        params->gridY <= 0) {
        VORN_REPORT_ERROR("SWProcessApplyLTM", "[ERROR]%s %s:405 %s() Invalid inputs",
                          "[ERROR]Invalid inputs");
        return SWResultInvalidArg;
    }
    if (params->inPlace == 0 && params->output.buffer == nullptr) {
        VORN_REPORT_ERROR("SWProcessApplyLTM", "[ERROR]%s %s:413 %s() Invalid output image",
                          "[ERROR]Invalid output image");
        return SWResultInvalidArg;
    }
    VORN_REPORT_VERBOSE("SWProcessApplyLTM",
                        "[ VERB]%s %s:429 %s() Applying LTM width: %d, height: %d, stride: %d, "
                        "contrastFactor: %f, normalizedGrayPoint: %f,clipLimit: %f, gridX: %d, "
                        "gridY: %d",
                        params->input.width, params->input.height, params->input.stride,
                        params->contrastFactor, params->normalizedGrayPoint, params->clipLimit,
                        params->gridX, params->gridY);
    if (params->inPlace == 0)
        Kernels::CopyPlane(params->input.buffer, params->output.buffer, params->input.height,
                           params->input.stride);
    return SWResultSuccess;
}
