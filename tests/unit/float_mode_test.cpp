// The caller's floating-point mode: whatever rounding direction, flush-to-zero
// or denormals-are-zero the calling thread runs in, a call gives the bytes,
// the result and the log lines of the default mode, under every kernel set,
// and the thread's mode afterwards is the one the caller set.
#include <cfenv>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"
#include "vornswprocess_kernels.h"

namespace {

using namespace VornTest;
using Vorn::Kernels::KernelSet;

// The control word(s) of the thread's mode, to compare before and after.
uint64_t ModeWord() {
#if defined(__x86_64__)
    uint32_t mxcsr = 0;
    uint16_t x87 = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    __asm__ volatile("fnstcw %0" : "=m"(x87));
    return (uint64_t{x87} << 32) | (mxcsr & 0xFFC0u);  // without the sticky flags
#elif defined(__aarch64__)
    uint64_t fpcr = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
#else
    return static_cast<uint64_t>(fegetround());
#endif
}

// Flush-to-zero and denormals-are-zero as -ffast-math sets them at start.
void SetFlushToZero() {
#if defined(__x86_64__)
    uint32_t mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr |= 0x8040u;  // FTZ (bit 15) and DAZ (bit 6)
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#elif defined(__aarch64__)
    uint64_t fpcr = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    fpcr |= uint64_t{1} << 24;  // FZ
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

struct Mode {
    const char* name;
    int rounding;
    bool flushToZero;
};

const Mode kModes[] = {
    {"upward", FE_UPWARD, false},
    {"downward", FE_DOWNWARD, false},
    {"toward_zero", FE_TOWARDZERO, false},
    {"flush_to_zero", FE_TONEAREST, true},
    {"toward_zero_and_flush_to_zero", FE_TOWARDZERO, true},
};

// Sets the mode on construction and goes back to the default on destruction,
// so that a failing assertion leaves the test program in the default mode.
class ScopedMode {
public:
    explicit ScopedMode(const Mode& mode) : saved_(ModeWord()) {
        fesetround(mode.rounding);
        if (mode.flushToZero) SetFlushToZero();
        set_ = ModeWord();
    }
    ~ScopedMode() {
        fesetround(FE_TONEAREST);
#if defined(__x86_64__)
        uint32_t mxcsr = 0x1F80u;
        __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#elif defined(__aarch64__)
        __asm__ volatile("msr fpcr, %0" : : "r"(uint64_t{0}));
#endif
    }
    ScopedMode(const ScopedMode&) = delete;
    ScopedMode& operator=(const ScopedMode&) = delete;
    uint64_t Set() const {
        return set_;
    }
    bool Changed() const {
        return set_ != saved_;
    }

private:
    uint64_t saved_;
    uint64_t set_ = 0;
};

// One request: a GTM or LTM case and the plane it reads.
struct Request {
    const char* name;
    bool ltm;
    GtmCase gtm;
    LtmCase ltmCase;
    enum class Plane { EveryValue, Uniform7, Noise } plane;
    int noiseMax;  // Noise: pixels uniform over 0..noiseMax
};

GtmCase Fixed(float gamma, float gain) {
    GtmCase c;
    c.adaptive = 0;
    c.fixed = 1;
    c.gamma = gamma;
    c.gain = gain;
    return c;
}

GtmCase Adaptive(int inPlace) {
    GtmCase c;
    c.inPlace = inPlace;
    return c;
}

LtmCase Ltm(float contrastFactor) {
    LtmCase c;
    c.contrastFactor = contrastFactor;
    return c;
}

const Request kRequests[] = {
    // The identity, which a rounding toward zero turned into 7 -> 6.
    {"fixed_identity", false, Fixed(1.0f, 1.0f), {}, Request::Plane::EveryValue, 0},
    {"fixed_identity_uniform_7", false, Fixed(1.0f, 1.0f), {}, Request::Plane::Uniform7, 0},
    {"fixed_gamma_2_2", false, Fixed(2.2f, 1.0f), {}, Request::Plane::EveryValue, 0},
    {"fixed_ramp_gain_1_3", false, Fixed(1.0f, 1.3f), {}, Request::Plane::EveryValue, 0},
    // An exponent that is subnormal: flushed, powf(0, 0) made table[0] 255.
    {"fixed_subnormal_exponent",
     false,
     Fixed(0x1.4cb14ep+127f, 2.0f),
     {},
     Request::Plane::EveryValue,
     0},
    // A subnormal gamma: taken for zero, it gave SWResultFailed.
    {"fixed_subnormal_gamma", false, Fixed(0x1p-149f, 1.0f), {}, Request::Plane::EveryValue, 0},
    {"fixed_subnormal_gain", false, Fixed(0.5f, 0x1p-130f), {}, Request::Plane::EveryValue, 0},
    {"fixed_gain_just_below_1",
     false,
     Fixed(1.0f, 0x1.fffffep-1f),
     {},
     Request::Plane::EveryValue,
     0},
    {"adaptive_bright", false, Adaptive(0), {}, Request::Plane::Noise, 255},
    {"adaptive_bright_in_place", false, Adaptive(1), {}, Request::Plane::Noise, 255},
    {"adaptive_mid", false, Adaptive(0), {}, Request::Plane::Noise, 160},
    {"adaptive_mean_60", false, Adaptive(1), {}, Request::Plane::Noise, 120},
    {"adaptive_dim", false, Adaptive(0), {}, Request::Plane::Noise, 80},
    {"adaptive_very_dark", false, Adaptive(0), {}, Request::Plane::Noise, 24},
    // A subnormal factor: with denormals read as zero it was rejected.
    {"ltm_subnormal_contrast", true, {}, Ltm(0x1p-140f), Request::Plane::EveryValue, 0},
};

std::vector<uint8_t> MakePlane(const Request& r) {
    std::vector<uint8_t> plane(256);
    uint32_t state = 12345;
    for (size_t i = 0; i < plane.size(); ++i) {
        switch (r.plane) {
            case Request::Plane::EveryValue: plane[i] = static_cast<uint8_t>(i); break;
            case Request::Plane::Uniform7: plane[i] = 7; break;
            case Request::Plane::Noise:
                state = state * 1664525u + 1013904223u;
                plane[i] =
                    static_cast<uint8_t>((state >> 8) % static_cast<uint32_t>(r.noiseMax + 1));
                break;
        }
    }
    return plane;
}

struct Outcome {
    Vorn::SWResult result;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    std::vector<std::string> lines;
};

Outcome Call(const Request& r) {
    Outcome o;
    o.input = MakePlane(r);
    o.output.assign(256, 0x3C);
    VornHost::ScopedThreadLogCapture capture;
    if (r.ltm) {
        auto params = MakeLtmParams(r.ltmCase, o.input.data(), o.output.data());
        auto request = MakeRequest(&params, sizeof(params), Vorn::SWAlgoLTM);
        o.result = SWAlgoProcess(&request);
    } else {
        auto params = MakeGtmParams(r.gtm, o.input.data(), o.output.data());
        auto request = MakeRequest(&params, sizeof(params), Vorn::SWAlgoGTM);
        o.result = SWAlgoProcess(&request);
    }
    o.lines = Lines(capture.Take());
    return o;
}

class FloatModeTest : public ::testing::TestWithParam<const KernelSet*> {
protected:
    void SetUp() override {
        savedLog_ = Vorn::LogConfig;
        // The verbose line of the LTM carries its %f factors too.
        Vorn::LogConfig.groupMaskByLevel[Vorn::LogLevelVerbose] |= Vorn::LogGroupSWProc;
        Vorn::Kernels::ForceKernelsForTesting(GetParam());
    }
    void TearDown() override {
        Vorn::Kernels::ForceKernelsForTesting(nullptr);
        Vorn::LogConfig = savedLog_;
    }

private:
    Vorn::LogConfigRecord savedLog_{};
};

TEST_P(FloatModeTest, EveryModeGivesTheDefaultModesBytesAndKeepsTheCallersMode) {
    for (const Request& r : kRequests) {
        const Outcome want = Call(r);
        for (const Mode& m : kModes) {
            SCOPED_TRACE(std::string(r.name) + " under " + m.name);
            Outcome got;
            uint64_t after = 0;
            uint64_t set = 0;
            {
                const ScopedMode mode(m);
                ASSERT_TRUE(mode.Changed()) << "the mode could not be set";
                set = mode.Set();
                got = Call(r);
                after = ModeWord();
            }
            EXPECT_EQ(after, set) << "the caller's mode was not given back";
            EXPECT_EQ(got.result, want.result);
            EXPECT_EQ(got.input, want.input);
            EXPECT_EQ(got.output, want.output);
            EXPECT_EQ(got.lines, want.lines);
        }
    }
}

// The default mode's own bytes for the cases the caller's mode once changed.
TEST_P(FloatModeTest, DefaultModeBytesOfTheCasesOnceChanged) {
    const Outcome identity = Call(kRequests[1]);
    EXPECT_EQ(identity.output, std::vector<uint8_t>(256, 7));
    const Outcome subnormalExponent = Call(kRequests[4]);
    EXPECT_EQ(subnormalExponent.output[0], 0);
    EXPECT_EQ(Call(kRequests[5]).result, Vorn::SWResultSuccess);
    EXPECT_EQ(Call(kRequests[14]).result, Vorn::SWResultSuccess);
}

std::vector<const KernelSet*> Sets() {
    const KernelSet* sets[8];
    const size_t count = Vorn::Kernels::SupportedKernels(sets, 8);
    return std::vector<const KernelSet*>(sets, sets + count);
}

INSTANTIATE_TEST_SUITE_P(EverySet, FloatModeTest, ::testing::ValuesIn(Sets()),
                         [](const ::testing::TestParamInfo<const KernelSet*>& info) {
                             return std::string(info.param->name);
                         });

}  // namespace
