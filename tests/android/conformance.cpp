// The library's answers to a table of requests, checked against the request
// model and printed, so that two builds of the library (CMake's and the one
// from Android.bp) can be compared byte for byte:
//   vorn_android_conformance LIBRARY
// loads LIBRARY with dlopen, runs every case on it and on the model, and
// prints one line per case to stdout: its name, the result code and the
// output plane in hex. Before each call it writes "case NAME" to stderr, so
// that the log lines the library writes there through liblog follow the case
// they belong to. Exits 1 when the library and the model disagree.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "request_builder.h"
#include "request_oracle.h"

namespace {

using ProcessFunction = Vorn::SWResult (*)(Vorn::SWAlgoRequest*);
using VornTest::GtmCase;
using VornTest::LtmCase;

// One request: a GTM or an LTM record over a plane of `fill` (or the 0..255
// ramp, which makes the output of a GTM call its table), or a request record
// that is broken before any plane is read.
struct Case {
    std::string name;
    uint32_t algoType = Vorn::SWAlgoGTM;
    uint32_t paramSize = VORN_SW_PARAM_SIZE;
    GtmCase gtm;
    LtmCase ltm;
    int fill = -1;             // -1: x + 7 y (mod 256); in one row of 256, 0..255
    bool nullRequest = false;  // SWAlgoProcess(nullptr)
    bool nullParams = false;   // a request without a parameter record
    bool nullInput = false;    // a plane record without a buffer
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Every fixed table over a grid of curves, and gamma at and below zero
    // (reported, mapped with exponent 1).
    const float gammas[] = {0.25f, 0.5f, 1.0f, 1.8f, 2.2f, 2.4f, 3.0f, 8.0f, 0.0f, -1.0f};
    const float gains[] = {0.5f, 1.0f, 1.5f, 2.0f, 4.0f};
    for (float gamma : gammas)
        for (float gain : gains) {
            Case c;
            c.name = "fixed gamma " + std::to_string(gamma) + " gain " + std::to_string(gain);
            c.gtm.width = 256;
            c.gtm.height = 1;
            c.gtm.stride = 256;
            c.gtm.adaptive = 0;
            c.gtm.fixed = 1;
            c.gtm.gamma = gamma;
            c.gtm.gain = gain;
            cases.push_back(c);
        }
    // The adaptive curve of uniform planes from black to white, the ramp,
    // and a padded plane mapped in place.
    for (int fill : {0, 1, 50, 128, 200, 254, 255, -1}) {
        Case c;
        c.name = "adaptive fill " + std::to_string(fill);
        c.fill = fill;
        cases.push_back(c);
    }
    Case padded;
    padded.name = "adaptive 61x37 stride 64 in place";
    padded.gtm.width = 61;
    padded.gtm.height = 37;
    padded.gtm.stride = 64;
    padded.gtm.inPlace = 1;
    cases.push_back(padded);
    // The LTM pass-through, and a rejected LTM record.
    Case ltm;
    ltm.name = "ltm pass-through";
    ltm.algoType = Vorn::SWAlgoLTM;
    cases.push_back(ltm);
    ltm.name = "ltm grid 0";
    ltm.ltm.gridX = 0;
    cases.push_back(ltm);
    // Rejections: each writes no pixel.
    Case rejected;
    rejected.name = "null request";
    rejected.nullRequest = true;
    cases.push_back(rejected);
    rejected = Case();
    rejected.name = "null params";
    rejected.nullParams = true;
    cases.push_back(rejected);
    rejected = Case();
    rejected.name = "param size 207";
    rejected.paramSize = VORN_SW_PARAM_SIZE - 1;
    cases.push_back(rejected);
    rejected = Case();
    rejected.name = "algo type 2";
    rejected.algoType = 2;
    cases.push_back(rejected);
    rejected = Case();
    rejected.name = "width 0";
    rejected.gtm.width = 0;
    cases.push_back(rejected);
    rejected = Case();
    rejected.name = "stride 0";
    rejected.gtm.stride = 0;
    cases.push_back(rejected);
    rejected = Case();
    rejected.name = "null input buffer";
    rejected.nullInput = true;
    cases.push_back(rejected);
    rejected = Case();
    rejected.name = "neither adaptive nor fixed";
    rejected.gtm.adaptive = 0;
    cases.push_back(rejected);
    return cases;
}

// The planes and records of one run of a case.
struct Run {
    std::vector<uint8_t> input, output;
    Vorn::SWProcGTMParams gtm;
    Vorn::SWProcLTMParams ltm;
    Vorn::SWAlgoRequest request;

    explicit Run(const Case& c) {
        const bool isLtm = c.algoType == Vorn::SWAlgoLTM;
        const int32_t height = isLtm ? c.ltm.height : c.gtm.height;
        const int32_t stride = isLtm ? c.ltm.stride : c.gtm.stride;
        const size_t size = static_cast<size_t>(height > 0 ? height : 1) *
                            static_cast<size_t>(stride > 0 ? stride : 1);
        input.resize(size);
        const size_t rowBytes = static_cast<size_t>(stride > 0 ? stride : 1);
        for (size_t i = 0; i < size; ++i)
            input[i] =
                static_cast<uint8_t>(c.fill >= 0 ? c.fill : i % rowBytes + 7 * (i / rowBytes));
        output.assign(size, 0x3C);
        uint8_t* in = c.nullInput ? nullptr : input.data();
        gtm = VornTest::MakeGtmParams(c.gtm, in, output.data());
        ltm = VornTest::MakeLtmParams(c.ltm, in, output.data());
        void* params = isLtm ? static_cast<void*>(&ltm) : static_cast<void*>(&gtm);
        request = VornTest::MakeRequest(c.nullParams ? nullptr : params, c.paramSize, c.algoType);
    }

    // What the caller sees afterwards: the plane the result is written to.
    const std::vector<uint8_t>& Result(const Case& c) const {
        const int32_t inPlace = c.algoType == Vorn::SWAlgoLTM ? c.ltm.inPlace : c.gtm.inPlace;
        return inPlace ? input : output;
    }
};

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    // RTLD_LOCAL: the library's global operators stay out of this program.
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "conformance: %s\n", dlerror());
        return 2;
    }
    const auto process = reinterpret_cast<ProcessFunction>(dlsym(library, "SWAlgoProcess"));
    if (process == nullptr) {
        std::fprintf(stderr, "conformance: no SWAlgoProcess in %s\n", argv[1]);
        return 2;
    }
    int disagreements = 0;
    for (const Case& c : Cases()) {
        Run actual(c), expected(c);
        std::fprintf(stderr, "case %s\n", c.name.c_str());
        std::fflush(stderr);
        const int32_t result = process(c.nullRequest ? nullptr : &actual.request);
        const int32_t model =
            c.nullRequest ? Vorn::SWResultInvalidArg : VornOracle::Process(&expected.request);
        if (result != model || actual.input != expected.input || actual.output != expected.output) {
            std::fprintf(stderr, "conformance: %s: result %d, the model gives %d%s\n",
                         c.name.c_str(), result, model, result == model ? " but other bytes" : "");
            ++disagreements;
        }
        std::printf("%s: %d %s\n", c.name.c_str(), result, Hex(actual.Result(c)).c_str());
    }
    return disagreements == 0 ? 0 : 1;
}
