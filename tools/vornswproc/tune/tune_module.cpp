// The tuning page's WebAssembly module: the library itself, called the way
// the tool calls it (tone_request.cpp), with the tool's curve reading
// (curve.cpp), its report parsing (library_report.cpp) and its colour rule
// (color.cpp; on a recompute in the short form of luma_shift.h). The page
// owns the frames; every function here works on buffers the page allocated
// with malloc.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/color.h"
#include "tonemap/curve.h"
#include "tonemap/library_report.h"
#include "tonemap/tone_request.h"
#include "tune/luma_shift_simd128.h"
#include "vorn/hostplatform.h"

namespace {

// What the last run reported, as JSON for the page.
std::string gReport;
// The last run's curve and both histograms.
uint8_t gCurve[256];
uint32_t gHistograms[512];

uint32_t gCrcTables[8][256];

void FillCrcTables() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        gCrcTables[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (int t = 1; t < 8; ++t)
            gCrcTables[t][n] =
                gCrcTables[0][gCrcTables[t - 1][n] & 0xFFu] ^ (gCrcTables[t - 1][n] >> 8);
}

// zlib's CRC-32, eight bytes a step.
uint32_t Crc32(const uint8_t* data, size_t size) {
    if (gCrcTables[0][1] == 0) FillCrcTables();
    uint32_t crc = 0xFFFFFFFFu;
    while (size >= 8) {
        const uint32_t a = crc ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8 |
                                  uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
        crc = gCrcTables[7][a & 0xFFu] ^ gCrcTables[6][(a >> 8) & 0xFFu] ^
              gCrcTables[5][(a >> 16) & 0xFFu] ^ gCrcTables[4][a >> 24] ^ gCrcTables[3][data[4]] ^
              gCrcTables[2][data[5]] ^ gCrcTables[1][data[6]] ^ gCrcTables[0][data[7]];
        data += 8;
        size -= 8;
    }
    while (size-- > 0) crc = gCrcTables[0][(crc ^ *data++) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

void AppendJsonString(std::string* out, const std::string& text) {
    *out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            *out += escape;
        } else {
            *out += c;
        }
    }
    *out += '"';
}

std::string Number(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    // JSON has no NaN or infinity: those travel as strings.
    if (value != value || value - value != 0.0f) return std::string("\"") + text + "\"";
    return text;
}

VornTool::ToneRequest RequestOf(int fixed, float gamma, float gain, int inPlace) {
    VornTool::ToneRequest request;
    request.kind = fixed != 0 ? VornTool::ToneKind::FixedGtm : VornTool::ToneKind::AdaptiveGtm;
    request.gamma = gamma;
    request.gain = gain;
    request.inPlace = inPlace != 0;
    return request;
}

}  // namespace

extern "C" {

// Maps the luma plane `luma` (rows packed) into `mapped`: in place, as the
// tool does, by copying it there first and asking the library to map the
// copy over itself. Fills the report, the curve and the histograms; returns
// the library's result. `firstAt` holds, for each level, the index of its
// first pixel (-1 when absent), so the curve of the levels present comes
// from the mapping itself, as the tool's CurveOfMapping takes it; histIn is
// the plane's histogram.
EMSCRIPTEN_KEEPALIVE int VornTuneRun(uint8_t* luma, uint8_t* mapped, int32_t width, int32_t height,
                                     int fixed, float gamma, float gain, int inPlace,
                                     const int32_t* firstAt, const uint32_t* histIn,
                                     double meanIn) {
    const VornTool::ToneRequest request = RequestOf(fixed, gamma, gain, inPlace);
    const size_t count = size_t(width) * size_t(height);
    Vorn::SWResult result;
    std::vector<VornHost::LogEntry> lines;
    {
        VornHost::ScopedLogCapture capture;
        if (request.inPlace) {
            std::memcpy(mapped, luma, count);
            result =
                VornTool::MapPlane(request, mapped, count, mapped, count, width, height, width);
        } else {
            result = VornTool::MapPlane(request, luma, count, mapped, count, width, height, width);
        }
        lines = VornHost::TakeLogEntries();
    }
    const VornTool::LibraryReport report = VornTool::ParseLibraryReport(lines);

    VornTool::ToneCurve curve{};
    {
        VornHost::ScopedLogCapture quiet;  // the curve's own call says nothing to the page
        VornTool::LibraryCurve(request, meanIn, &curve, nullptr);
    }
    if (result != Vorn::SWResultInvalidArg)
        for (int v = 0; v < 256; ++v)
            if (firstAt[v] >= 0) curve[size_t(v)] = mapped[firstAt[v]];
    std::memcpy(gCurve, curve.data(), 256);
    std::memcpy(gHistograms, histIn, 256 * sizeof(uint32_t));
    std::memset(gHistograms + 256, 0, 256 * sizeof(uint32_t));
    if (result != Vorn::SWResultInvalidArg)
        for (int v = 0; v < 256; ++v) gHistograms[256 + curve[size_t(v)]] += histIn[v];

    char digest[16];
    std::snprintf(digest, sizeof digest, "%08x", unsigned(Crc32(mapped, count)));
    gReport = "{\"result\":" + std::to_string(int(result)) + ",\"resultName\":\"" +
              VornTool::ResultName(result) + "\",\"digest\":\"" + digest +
              "\",\"hasStats\":" + (report.hasStats ? "true" : "false") +
              ",\"hasApplied\":" + (report.hasApplied ? "true" : "false") +
              ",\"meanLuma\":" + Number(report.meanLuma) + ",\"gain\":" + Number(report.gain) +
              ",\"gamma\":" + Number(report.gamma) + ",\"lines\":[";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) gReport += ',';
        AppendJsonString(&gReport, VornHost::FormatLogLine(lines[i]));
    }
    gReport += "]}";
    return int(result);
}

// A gamma or gain as the tool's command line reads it (CLI11: strtold, the
// whole text, then the value cast to float): 1 and *value when the text is a
// number, else 0.
EMSCRIPTEN_KEEPALIVE int VornTuneParseNumber(const char* text, float* value) {
    if (*text == '\0') return 0;
    char* end = nullptr;
    const long double parsed = std::strtold(text, &end);
    *value = static_cast<float>(parsed);
    return *end == '\0' ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* VornTuneReport() {
    return gReport.c_str();
}

EMSCRIPTEN_KEEPALIVE const uint8_t* VornTuneCurve() {
    return gCurve;
}

EMSCRIPTEN_KEEPALIVE const uint32_t* VornTuneHistograms() {
    return gHistograms;
}

// The luma plane of an image of 1 to 4 channels, as the tool takes it.
EMSCRIPTEN_KEEPALIVE void VornTuneExtractLuma(const uint8_t* pixels, int32_t width, int32_t height,
                                              int channels, uint8_t* luma) {
    VornTool::Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign(pixels, pixels + size_t(width) * size_t(height) * size_t(channels));
    std::vector<uint8_t> plane;
    VornTool::ExtractLuma(image, &plane);
    std::memcpy(luma, plane.data(), plane.size());
}

// What the page keeps of a frame, once when it is shown: the histogram of
// its luma plane, the first pixel of every level (-1 when absent) and the
// mean, which every recompute takes as they are.
EMSCRIPTEN_KEEPALIVE double VornTuneFrameStats(const uint8_t* luma, int32_t width, int32_t height,
                                               int32_t* firstAt, uint32_t* hist) {
    const size_t count = size_t(width) * size_t(height);
    std::memset(hist, 0, 256 * sizeof(uint32_t));
    for (int v = 0; v < 256; ++v) firstAt[v] = -1;
    for (size_t i = 0; i < count; ++i)
        if (hist[luma[i]]++ == 0) firstAt[luma[i]] = int32_t(i);
    double sum = 0;
    for (int v = 0; v < 256; ++v) sum += double(v) * double(hist[v]);
    return count > 0 ? sum / double(count) : 0.0;
}

// RGBA for a canvas: the image of 1 to 4 channels as it is. Done once a
// frame; the after-frame starts from it.
EMSCRIPTEN_KEEPALIVE void VornTuneToRgba(const uint8_t* pixels, int32_t width, int32_t height,
                                         int channels, uint8_t* rgba) {
    const size_t count = size_t(width) * size_t(height);
    const size_t step = size_t(channels);
    for (size_t i = 0; i < count; ++i, pixels += step) {
        const bool gray = channels <= 2;
        rgba[4 * i] = pixels[0];
        rgba[4 * i + 1] = pixels[gray ? 0 : 1];
        rgba[4 * i + 2] = pixels[gray ? 0 : 2];
        rgba[4 * i + 3] = channels == 2 ? pixels[1] : (channels == 4 ? pixels[3] : 255);
    }
}

// The after-frame for a canvas: `before` (VornTuneToRgba's) with its luma
// replaced by `mapped` as the tool writes it, colour kept (luma_shift.h),
// sixteen pixels a step.
EMSCRIPTEN_KEEPALIVE void VornTuneShiftRgba(const uint8_t* before, const uint8_t* luma,
                                            const uint8_t* mapped, int32_t width, int32_t height,
                                            int channels, uint8_t* after) {
    VornTool::ShiftRgbaByLumaSimd128(before, luma, mapped, size_t(width) * size_t(height),
                                     channels <= 2, after);
}

}  // extern "C"
