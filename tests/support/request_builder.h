// Builds requests for the three operators around caller-supplied planes. One
// builder for the unit and robustness tests and the benchmarks: header-only,
// with nothing but the public header and the standard library, so that any
// program can include it (GoogleTest is not needed).
#ifndef VORN_TESTS_REQUEST_BUILDER_H
#define VORN_TESTS_REQUEST_BUILDER_H

#include <stdint.h>
#include <string.h>

#include <ostream>

#include "vorn/swprocessalgo.h"

namespace VornTest {

inline Vorn::SWProcImage MakeImage(uint8_t* buffer, int32_t width, int32_t height, int32_t stride) {
    Vorn::SWProcImage image;
    memset(&image, 0, sizeof(image));
    image.width = width;
    image.height = height;
    image.buffer = buffer;
    image.stride = stride;
    return image;
}

// A GTM request whose input and output planes share one layout. Defaults:
// 16x16, stride 16, separate output, adaptive.
struct GtmCase {
    int32_t width = 16;
    int32_t height = 16;
    int32_t stride = 16;
    int32_t inPlace = 0;
    int32_t adaptive = 1;
    int32_t fixed = 0;
    float gamma = 0.0f;
    float gain = 0.0f;
};

inline Vorn::SWProcGTMParams MakeGtmParams(const GtmCase& c, uint8_t* input, uint8_t* output) {
    Vorn::SWProcGTMParams params;
    memset(&params, 0, sizeof(params));
    params.inPlace = c.inPlace;
    params.input = MakeImage(input, c.width, c.height, c.stride);
    params.output = MakeImage(output, c.width, c.height, c.stride);
    params.adaptive = c.adaptive;
    params.fixed = c.fixed;
    params.gamma = c.gamma;
    params.gain = c.gain;
    return params;
}

// An LTM request; the defaults are a valid request.
struct LtmCase {
    int32_t width = 16;
    int32_t height = 16;
    int32_t stride = 16;
    int32_t inPlace = 0;
    float contrastFactor = 1.0f;
    float normalizedGrayPoint = 0.5f;
    float clipLimit = 2.0f;
    int32_t gridX = 8;
    int32_t gridY = 8;
};

inline Vorn::SWProcLTMParams MakeLtmParams(const LtmCase& c, uint8_t* input, uint8_t* output) {
    Vorn::SWProcLTMParams params;
    memset(&params, 0, sizeof(params));
    params.inPlace = c.inPlace;
    params.input = MakeImage(input, c.width, c.height, c.stride);
    params.output = MakeImage(output, c.width, c.height, c.stride);
    params.contrastFactor = c.contrastFactor;
    params.normalizedGrayPoint = c.normalizedGrayPoint;
    params.clipLimit = c.clipLimit;
    params.gridX = c.gridX;
    params.gridY = c.gridY;
    return params;
}

inline Vorn::SWAlgoRequest MakeRequest(void* params, uint32_t paramSize, uint32_t algoType) {
    Vorn::SWAlgoRequest request;
    memset(&request, 0, sizeof(request));
    request.params = params;
    request.paramSize = paramSize;
    request.algoType = static_cast<Vorn::SWAlgoType>(algoType);
    return request;
}

inline Vorn::SWResult Process(void* params, uint32_t paramSize, uint32_t algoType) {
    Vorn::SWAlgoRequest request = MakeRequest(params, paramSize, algoType);
    return SWAlgoProcess(&request);
}

inline Vorn::SWResult ProcessGtm(Vorn::SWProcGTMParams& params) {
    return Process(&params, sizeof(params), Vorn::SWAlgoGTM);
}

inline Vorn::SWResult ProcessLtm(Vorn::SWProcLTMParams& params) {
    return Process(&params, sizeof(params), Vorn::SWAlgoLTM);
}

// The three operators, for tests that run one case under each.
enum class Operator { Adaptive, Fixed, Ltm };

inline const char* OperatorName(Operator op) {
    switch (op) {
        case Operator::Adaptive: return "Adaptive";
        case Operator::Fixed: return "Fixed";
        case Operator::Ltm: return "Ltm";
    }
    return "?";
}

inline void PrintTo(Operator op, std::ostream* os) {
    *os << OperatorName(op);
}

struct Geometry {
    int32_t width;
    int32_t height;
    int32_t stride;
};

inline std::ostream& operator<<(std::ostream& os, const Geometry& g) {
    return os << g.width << "x" << g.height << " stride " << g.stride;
}

// The request and both parameter records; `request.params` points at the one
// that matches the operator, so the whole set stays where it was built.
struct RequestSet {
    Vorn::SWAlgoRequest request;
    Vorn::SWProcGTMParams gtm;
    Vorn::SWProcLTMParams ltm;

    RequestSet() = default;
    RequestSet(const RequestSet&) = delete;
    RequestSet& operator=(const RequestSet&) = delete;

    // Fixed flavour: gamma 2.2 and gain 1.5, a table that moves almost every
    // value. LTM: the default valid parameters.
    void Build(Operator op, Geometry g, uint8_t* input, uint8_t* output, int32_t inPlace) {
        gtm = {};
        ltm = {};
        if (op == Operator::Ltm) {
            LtmCase c;
            c.width = g.width;
            c.height = g.height;
            c.stride = g.stride;
            c.inPlace = inPlace;
            ltm = MakeLtmParams(c, input, output);
            request = MakeRequest(&ltm, VORN_SW_PARAM_SIZE, Vorn::SWAlgoLTM);
            return;
        }
        GtmCase c;
        c.width = g.width;
        c.height = g.height;
        c.stride = g.stride;
        c.inPlace = inPlace;
        c.adaptive = op == Operator::Adaptive ? 1 : 0;
        c.fixed = op == Operator::Fixed ? 1 : 0;
        c.gamma = 2.2f;
        c.gain = 1.5f;
        gtm = MakeGtmParams(c, input, output);
        request = MakeRequest(&gtm, VORN_SW_PARAM_SIZE, Vorn::SWAlgoGTM);
    }
};

}  // namespace VornTest

#endif  // VORN_TESTS_REQUEST_BUILDER_H
