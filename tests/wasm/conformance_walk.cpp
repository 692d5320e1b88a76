// The library's conformance cases and table families, walked and written
// out as text: one line per case with its result code, a CRC-32 of every
// byte the call wrote and of its log lines (the request table's lines in
// full). The same source is built natively and for WebAssembly; the two
// outputs must be the same line for line (compare_walks.js).
//
// Lines of the table families also carry pow=, a CRC-32 of the bit patterns
// of powf(x / 255, 1 / gamma) for x = 0..255 as the platform's C library
// computes them: the WebAssembly C library and the native one may differ in
// the last bit of a power, and the comparison counts how often they agree.
//
// Usage: conformance_walk [family]  (all families when none is given)
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "request_builder.h"
#include "vorn/hostplatform.h"
#include "vorn/swprocessalgo.h"
#include "vornswprocess_kernels.h"

namespace {

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static uint32_t table[256];
    if (table[1] == 0) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

uint32_t BitsOf(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FromBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

float UlpsAway(float value, int32_t ulps) {
    return FromBits(static_cast<uint32_t>(static_cast<int64_t>(BitsOf(value)) + ulps));
}

// The log lines of one call in their stderr form, one after another.
std::string TakeLog() {
    std::string text;
    for (const VornHost::LogEntry& entry : VornHost::TakeLogEntries())
        text += VornHost::FormatLogLine(entry) + "\n";
    return text;
}

uint32_t LogCrc() {
    const std::string text = TakeLog();
    return Crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

uint32_t PowCrc(float gamma) {
    const float exponent = gamma > 0.0f ? 1.0f / gamma : 1.0f;
    uint32_t crc = 0;
    for (int x = 0; x < 256; ++x) {
        const uint32_t bits = BitsOf(powf(static_cast<float>(x) / 255.0f, exponent));
        crc = Crc32(reinterpret_cast<const uint8_t*>(&bits), sizeof bits, crc);
    }
    return crc;
}

// The fixed GTM of a 256x1 ramp: its output row is the table.
void FixedTableLine(const char* family, float gamma, float gain) {
    uint8_t in[256];
    uint8_t out[256];
    for (int x = 0; x < 256; ++x) in[x] = static_cast<uint8_t>(x);
    memset(out, 0xCC, sizeof out);
    VornTest::GtmCase c;
    c.width = 256;
    c.height = 1;
    c.stride = 256;
    c.adaptive = 0;
    c.fixed = 1;
    c.gamma = gamma;
    c.gain = gain;
    Vorn::SWProcGTMParams params = VornTest::MakeGtmParams(c, in, out);
    const int result = VornTest::ProcessGtm(params);
    printf("%s g=%08x k=%08x r=%d out=%08x log=%08x pow=%08x\n", family, BitsOf(gamma),
           BitsOf(gain), result, Crc32(out, sizeof out), LogCrc(), PowCrc(gamma));
}

// Gamma 1 moved by k ulps and gains a few ulps around small integers and
// halves: the tables that are almost a ramp (about 300,000).
void WalkFixedNearOne() {
    std::vector<int32_t> gammaUlps;
    for (int32_t k = -40; k <= 40; ++k) gammaUlps.push_back(k);
    for (int32_t k = 48; k <= 480; k += 16) gammaUlps.push_back(k);
    const float gains[] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f};
    for (const int32_t k : gammaUlps)
        for (const float center : gains)
            for (int32_t j = -300; j <= 120; ++j)
                FixedTableLine("near-one", UlpsAway(1.0f, k), UlpsAway(center, j));
}

// Gammas 0.01 to 10 in steps of 0.01 under the gains the tool's users pick.
void WalkFixedGrid() {
    const float gains[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 4.0f};
    for (int step = 1; step <= 1000; ++step)
        for (const float gain : gains)
            FixedTableLine("grid", static_cast<float>(step) / 100.0f, gain);
}

// 2^17 gammas spaced evenly in their logarithm from 0.01 to 100, gain 1:
// the sweep that counts how often the two C libraries' powf agree.
void WalkPowerSweep() {
    const int count = 1 << 17;
    for (int i = 0; i < count; ++i) {
        const float gamma = static_cast<float>(0.01 * pow(10.0, 4.0 * i / (count - 1)));
        FixedTableLine("power", gamma, 1.0f);
    }
}

// The adaptive GTM of a 256x16 plane: row 0 the ramp (its output row is the
// table), the 15 rows below filler whose sum sets the mean. Every sum whose
// mean is near a gain step (gain 10, 3, 2, 1.5, 1 at means 10, 33.3, 50,
// 66.7, 100) and every 7th sum elsewhere below the mean 110.
void WalkAdaptive() {
    const int32_t width = 256, height = 16;
    const uint64_t pixels = uint64_t(width) * height;
    const uint64_t rampSum = 255 * 256 / 2;
    const uint64_t fillerPixels = pixels - width;
    std::vector<uint8_t> in(pixels), out(pixels);
    const double stepMeans[] = {10.0, 100.0 / 3.0, 50.0, 200.0 / 3.0, 100.0};
    for (uint64_t sum = rampSum; sum <= rampSum + 255 * fillerPixels; ++sum) {
        const double mean = double(sum) / double(pixels);
        if (mean > 110.0) break;
        bool nearStep = false;
        for (const double m : stepMeans)
            nearStep = nearStep || fabs(mean - m) * double(pixels) < 64;
        if (!nearStep && sum % 7 != 0) continue;
        for (int x = 0; x < width; ++x) in[x] = static_cast<uint8_t>(x);
        const uint64_t filler = sum - rampSum;
        const uint64_t base = filler / fillerPixels, extra = filler % fillerPixels;
        for (uint64_t i = 0; i < fillerPixels; ++i)
            in[width + i] = static_cast<uint8_t>(base + (i < extra ? 1 : 0));
        VornTest::GtmCase c;
        c.width = width;
        c.height = height;
        c.stride = width;
        Vorn::SWProcGTMParams params = VornTest::MakeGtmParams(c, in.data(), out.data());
        const int result = VornTest::ProcessGtm(params);
        printf("adaptive s=%llu r=%d out=%08x log=%08x\n", static_cast<unsigned long long>(sum),
               result, Crc32(out.data(), out.size()), LogCrc());
    }
}

// Every clamped ramp table min(255, (x * M) >> 16) for M below 1 << 18
// through the plane map of the active kernel set.
void WalkRamps() {
    std::vector<uint8_t> previous;
    uint8_t values[256], mapped[256];
    for (int x = 0; x < 256; ++x) values[x] = static_cast<uint8_t>(x);
    for (uint32_t m = 0; m < (1u << 18); ++m) {
        std::vector<uint8_t> ramp(256);
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t v = (x * m) >> 16;
            ramp[x] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
        if (ramp == previous) continue;
        previous = ramp;
        Vorn::Kernels::MapPlane(values, mapped, 256, 1, 256, ramp.data());
        printf("ramp m=%u out=%08x\n", m, Crc32(mapped, sizeof mapped));
    }
}

// One request of the conformance table, printed with its log lines in full.
void PrintCase(const char* name, int result, const uint8_t* out, size_t size) {
    printf("case %s r=%d out=%08x\n", name, result, Crc32(out, size));
    const std::string log = TakeLog();
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find('\n', at);
        printf("case %s | %s\n", name, log.substr(at, end - at).c_str());
        at = end + 1;
    }
}

struct GtmRow {
    const char* name;
    VornTest::GtmCase c;
    bool nullInput;
    bool nullOutput;
};

// The entry point's checks, the GTM selection and its rejections, the fixed
// flavour's odd gammas and gains, the LTM checks: each with its log text.
void WalkCases() {
    const float nan = FromBits(0x7fc00000), inf = FromBits(0x7f800000);
    // Two rows of 5 pixels 8 apart: gap bytes must stay as they are.
    std::vector<uint8_t> in(16), out(16);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(17 * i + 3);

    auto gtm = [](int32_t adaptive, int32_t fixed, float gamma, float gain) {
        VornTest::GtmCase c;
        c.width = 5;
        c.height = 2;
        c.stride = 8;
        c.adaptive = adaptive;
        c.fixed = fixed;
        c.gamma = gamma;
        c.gain = gain;
        return c;
    };
    auto with = [](VornTest::GtmCase c, int32_t w, int32_t h, int32_t s, int32_t inPlace) {
        c.width = w;
        c.height = h;
        c.stride = s;
        c.inPlace = inPlace;
        return c;
    };
    const GtmRow rows[] = {
        {"adaptive", gtm(1, 0, 0, 0), false, false},
        {"adaptive-in-place", with(gtm(1, 0, 0, 0), 5, 2, 8, 1), false, true},
        {"adaptive-and-fixed", gtm(1, 1, 2.2f, 1.0f), false, false},
        {"fixed-2.2", gtm(0, 1, 2.2f, 1.0f), false, false},
        {"fixed-gain-3", gtm(0, 1, 0.8f, 3.0f), false, false},
        {"fixed-gamma-0", gtm(0, 1, 0.0f, 1.0f), false, false},
        {"fixed-gamma-neg0", gtm(0, 1, -0.0f, 1.0f), false, false},
        {"fixed-gamma-neg", gtm(0, 1, -2.0f, 1.5f), false, false},
        {"fixed-gamma-nan", gtm(0, 1, nan, 1.0f), false, false},
        {"fixed-gamma-inf", gtm(0, 1, inf, 1.0f), false, false},
        {"fixed-gain-0", gtm(0, 1, 2.2f, 0.0f), false, false},
        {"fixed-gain-neg", gtm(0, 1, 2.2f, -1.0f), false, false},
        {"fixed-gain-nan", gtm(0, 1, 2.2f, nan), false, false},
        {"fixed-gain-inf", gtm(0, 1, 2.2f, inf), false, false},
        {"fixed-gain-huge", gtm(0, 1, 2.2f, 3e38f), false, false},
        {"fixed-gamma-tiny", gtm(0, 1, 1e-30f, 1.0f), false, false},
        {"neither", gtm(0, 0, 2.2f, 1.0f), false, false},
        {"adaptive-2", gtm(2, 0, 0, 0), false, false},
        {"fixed-2", gtm(0, 2, 2.2f, 1.0f), false, false},
        {"null-input", gtm(1, 0, 0, 0), true, false},
        {"null-output", gtm(1, 0, 0, 0), false, true},
        {"width-0", with(gtm(1, 0, 0, 0), 0, 2, 8, 0), false, false},
        {"height-0", with(gtm(1, 0, 0, 0), 5, 0, 8, 0), false, false},
        {"stride-0", with(gtm(1, 0, 0, 0), 5, 2, 0, 0), false, false},
        {"width-neg", with(gtm(1, 0, 0, 0), -5, 2, 8, 0), false, false},
        {"stride-neg", with(gtm(0, 1, 2.2f, 1.0f), 5, 2, -8, 0), false, false},
    };
    for (const GtmRow& row : rows) {
        std::vector<uint8_t> a = in, b(16, 0xCC);
        // A negative stride addresses rows downwards from the last row's start.
        const size_t start = row.c.stride < 0 ? 8 : 0;
        Vorn::SWProcGTMParams params =
            VornTest::MakeGtmParams(row.c, row.nullInput ? nullptr : a.data() + start,
                                    row.nullOutput ? nullptr : b.data() + start);
        const int result = VornTest::ProcessGtm(params);
        a.insert(a.end(), b.begin(), b.end());
        PrintCase(row.name, result, a.data(), a.size());
    }

    // The request record itself.
    {
        std::vector<uint8_t> a = in, b(16, 0xCC);
        Vorn::SWProcGTMParams params = VornTest::MakeGtmParams(gtm(1, 0, 0, 0), a.data(), b.data());
        PrintCase("null-request", SWAlgoProcess(nullptr), b.data(), b.size());
        for (const uint32_t size : {0u, 207u, 209u}) {
            const std::string name = "param-size-" + std::to_string(size);
            PrintCase(name.c_str(), VornTest::Process(&params, size, Vorn::SWAlgoGTM), b.data(),
                      b.size());
        }
        for (const uint32_t type : {2u, 0xFFFFFFFFu}) {
            const std::string name = "algo-type-" + std::to_string(type);
            PrintCase(name.c_str(), VornTest::Process(&params, sizeof params, type), b.data(),
                      b.size());
        }
        PrintCase("null-params", VornTest::Process(nullptr, sizeof params, Vorn::SWAlgoGTM),
                  b.data(), b.size());
    }

    struct LtmRow {
        const char* name;
        VornTest::LtmCase c;
    };
    auto ltm = [](float contrast, float gray, float clip, int32_t gx, int32_t gy) {
        VornTest::LtmCase c;
        c.width = 5;
        c.height = 2;
        c.stride = 8;
        c.contrastFactor = contrast;
        c.normalizedGrayPoint = gray;
        c.clipLimit = clip;
        c.gridX = gx;
        c.gridY = gy;
        return c;
    };
    const LtmRow ltmRows[] = {
        {"ltm", ltm(1.0f, 0.5f, 2.0f, 8, 8)},
        {"ltm-contrast-0", ltm(0.0f, 0.5f, 2.0f, 8, 8)},
        {"ltm-contrast-nan", ltm(nan, 0.5f, 2.0f, 8, 8)},
        {"ltm-gray-neg", ltm(1.0f, -0.5f, 2.0f, 8, 8)},
        {"ltm-clip-inf", ltm(1.0f, 0.5f, inf, 8, 8)},
        {"ltm-grid-x-0", ltm(1.0f, 0.5f, 2.0f, 0, 8)},
        {"ltm-grid-y-0", ltm(1.0f, 0.5f, 2.0f, 8, 0)},
    };
    for (const LtmRow& row : ltmRows) {
        std::vector<uint8_t> a = in, b(16, 0xCC);
        Vorn::SWProcLTMParams params = VornTest::MakeLtmParams(row.c, a.data(), b.data());
        const int result = VornTest::ProcessLtm(params);
        a.insert(a.end(), b.begin(), b.end());
        PrintCase(row.name, result, a.data(), a.size());
    }
}

struct Family {
    const char* name;
    void (*walk)();
};

const Family kFamilies[] = {
    {"cases", WalkCases},      {"grid", WalkFixedGrid},    {"near-one", WalkFixedNearOne},
    {"power", WalkPowerSweep}, {"adaptive", WalkAdaptive}, {"ramp", WalkRamps},
};

}  // namespace

int main(int argc, char** argv) {
    VornHost::SetLogSink(VornHost::LogSink::Capture);
    bool any = false;
    for (const Family& family : kFamilies) {
        if (argc > 1 && strcmp(argv[1], family.name) != 0) continue;
        family.walk();
        any = true;
    }
    if (!any) {
        fprintf(stderr, "conformance_walk: no family named %s\n", argv[1]);
        return 2;
    }
    return fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
}
