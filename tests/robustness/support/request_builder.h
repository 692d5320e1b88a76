// Builds valid requests for the three operators around caller-supplied planes.
#ifndef VORN_TESTS_REQUEST_BUILDER_H
#define VORN_TESTS_REQUEST_BUILDER_H

#include <stdint.h>

#include <ostream>

#include "vorn/swprocessalgo.h"

namespace VornTest {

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
    // value. LTM: the usual valid parameters.
    void Build(Operator op, Geometry g, uint8_t* input, uint8_t* output, int32_t inPlace) {
        request = {};
        gtm = {};
        ltm = {};
        Vorn::SWProcImage in = {};
        in.width = g.width;
        in.height = g.height;
        in.stride = g.stride;
        in.buffer = input;
        Vorn::SWProcImage out = in;
        out.buffer = output;
        request.paramSize = VORN_SW_PARAM_SIZE;
        if (op == Operator::Ltm) {
            ltm.inPlace = inPlace;
            ltm.input = in;
            ltm.output = out;
            ltm.contrastFactor = 1.0f;
            ltm.normalizedGrayPoint = 0.5f;
            ltm.clipLimit = 2.0f;
            ltm.gridX = 8;
            ltm.gridY = 8;
            request.params = &ltm;
            request.algoType = Vorn::SWAlgoLTM;
        } else {
            gtm.inPlace = inPlace;
            gtm.input = in;
            gtm.output = out;
            gtm.adaptive = op == Operator::Adaptive ? 1 : 0;
            gtm.fixed = op == Operator::Fixed ? 1 : 0;
            gtm.gamma = 2.2f;
            gtm.gain = 1.5f;
            request.params = &gtm;
            request.algoType = Vorn::SWAlgoGTM;
        }
    }
};

}  // namespace VornTest

#endif  // VORN_TESTS_REQUEST_BUILDER_H
