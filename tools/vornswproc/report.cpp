#include "report.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_util.h"
#include "raster.h"
#include "svg_text.h"

namespace VornTool {
namespace {

// Chart geometry shared by the SVG and PNG forms: 2 pixels per level.
constexpr int32_t kScale = 2;
constexpr int32_t kSpan = 255 * kScale;  // 510
constexpr int32_t kMargin = 48;
constexpr int32_t kHistHeight = 160;

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string SvgHeader(int32_t width, int32_t height) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
           std::to_string(width) + " " + std::to_string(height) +
           "\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

std::string Text(double x, double y, const std::string& text, const char* anchor = "middle") {
    return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) +
           "\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"" + anchor + "\">" +
           XmlEscape(text) + "</text>\n";
}

std::string Base64(const std::vector<uint8_t>& data) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < data.size()) {
        const bool two = i + 1 < data.size();
        const uint32_t v = uint32_t(data[i]) << 16 | (two ? uint32_t(data[i + 1]) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += two ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

uint64_t MaxCount(const Histogram& a, const Histogram& b) {
    const uint64_t m =
        std::max(*std::max_element(a.begin(), a.end()), *std::max_element(b.begin(), b.end()));
    return m == 0 ? 1 : m;
}

bool EnsureDirectory(const std::string& dir, std::string* error) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        *error = "cannot write report: " + dir + " is not a directory";
        return false;
    }
    if (::mkdir(dir.c_str(), 0777) != 0) {
        *error = "cannot create report directory " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

Histogram LumaHistogram(const std::vector<uint8_t>& luma) {
    Histogram h{};
    for (uint8_t v : luma) ++h[v];
    return h;
}

std::string CurveSvg(const ToneCurve& curve, const std::string& title) {
    const int32_t size = kSpan + 2 * kMargin;
    const int32_t x0 = kMargin, y0 = kMargin + kSpan;  // origin, bottom left
    std::string svg = SvgHeader(size, size);
    svg += Text(size / 2.0, 24, title);
    for (int v : {0, 64, 128, 192, 255}) {
        const int32_t p = v * kScale;
        svg += "<line x1=\"" + std::to_string(x0 + p) + "\" y1=\"" + std::to_string(y0) +
               "\" x2=\"" + std::to_string(x0 + p) + "\" y2=\"" + std::to_string(y0 - kSpan) +
               "\" stroke=\"#ddd\"/>\n";
        svg += "<line x1=\"" + std::to_string(x0) + "\" y1=\"" + std::to_string(y0 - p) +
               "\" x2=\"" + std::to_string(x0 + kSpan) + "\" y2=\"" + std::to_string(y0 - p) +
               "\" stroke=\"#ddd\"/>\n";
        svg += Text(x0 + p, y0 + 18, std::to_string(v));
        svg += Text(x0 - 6, y0 - p + 4, std::to_string(v), "end");
    }
    svg += "<line x1=\"" + std::to_string(x0) + "\" y1=\"" + std::to_string(y0) + "\" x2=\"" +
           std::to_string(x0 + kSpan) + "\" y2=\"" + std::to_string(y0 - kSpan) +
           "\" stroke=\"#999\" stroke-dasharray=\"4 4\"/>\n";
    svg += "<polyline fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"2\" points=\"";
    for (int x = 0; x < 256; ++x) {
        svg += std::to_string(x0 + x * kScale) + "," +
               std::to_string(y0 - int32_t(curve[size_t(x)]) * kScale) + (x < 255 ? " " : "");
    }
    svg += "\"/>\n";
    svg += Text(size / 2.0, size - 8, "input level");
    svg += "<text x=\"14\" y=\"" + std::to_string(size / 2) +
           "\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\" "
           "transform=\"rotate(-90 14 " +
           std::to_string(size / 2) + ")\">output level</text>\n";
    svg += "</svg>\n";
    return svg;
}

std::string HistogramSvg(const Histogram& before, const Histogram& after) {
    const int32_t width = kSpan + kScale + 2 * kMargin;
    const int32_t height = 2 * kHistHeight + 3 * kMargin;
    const double peak = double(MaxCount(before, after));
    std::string svg = SvgHeader(width, height);
    const struct {
        const Histogram* hist;
        const char* label;
        const char* color;
    } panels[] = {{&before, "luma histogram before", "#777"},
                  {&after, "luma histogram after", "#d9822b"}};
    for (int i = 0; i < 2; ++i) {
        const int32_t base = kMargin + (i + 1) * kHistHeight + i * kMargin;
        svg += Text(width / 2.0, base - kHistHeight - 8, panels[i].label);
        svg += "<path fill=\"" + std::string(panels[i].color) + "\" d=\"";
        for (int v = 0; v < 256; ++v) {
            const double h = double((*panels[i].hist)[size_t(v)]) / peak * kHistHeight;
            if (h <= 0) continue;
            svg += "M" + std::to_string(kMargin + v * kScale) + " " + std::to_string(base) + "h" +
                   std::to_string(kScale) + "v-" + Num(h) + "h-" + std::to_string(kScale) + "z";
        }
        svg += "\"/>\n<line x1=\"" + std::to_string(kMargin) + "\" y1=\"" + std::to_string(base) +
               "\" x2=\"" + std::to_string(kMargin + kSpan + kScale) + "\" y2=\"" +
               std::to_string(base) + "\" stroke=\"black\"/>\n";
        for (int v : {0, 128, 255})
            svg += Text(kMargin + v * kScale + 1, base + 14, std::to_string(v));
    }
    svg += "</svg>\n";
    return svg;
}

std::string EmbeddedPngSvg(const std::vector<uint8_t>& png, int32_t width, int32_t height,
                           const std::string& title) {
    std::string svg = SvgHeader(width, height + 24);
    svg += Text(width / 2.0, 16, title);
    svg += "<image x=\"0\" y=\"24\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" xlink:href=\"data:image/png;base64," + Base64(png) +
           "\"/>\n</svg>\n";
    return svg;
}

Image CurvePng(const ToneCurve& curve) {
    const int32_t size = kSpan + 2 * kMargin;
    const int32_t x0 = kMargin, y0 = kMargin + kSpan;
    Canvas canvas(size, size, {255, 255, 255});
    for (int v : {0, 64, 128, 192, 255}) {
        canvas.Line(x0 + v * kScale, y0, x0 + v * kScale, y0 - kSpan, {221, 221, 221});
        canvas.Line(x0, y0 - v * kScale, x0 + kSpan, y0 - v * kScale, {221, 221, 221});
    }
    canvas.Line(x0, y0, x0 + kSpan, y0 - kSpan, {153, 153, 153});
    for (int x = 0; x < 255; ++x) {
        const int32_t ya = y0 - int32_t(curve[size_t(x)]) * kScale;
        const int32_t yb = y0 - int32_t(curve[size_t(x + 1)]) * kScale;
        for (int32_t t = 0; t < 2; ++t)
            canvas.Line(x0 + x * kScale, ya - t, x0 + (x + 1) * kScale, yb - t, {31, 95, 191});
    }
    return canvas.image();
}

Image HistogramPng(const Histogram& before, const Histogram& after) {
    const int32_t width = kSpan + kScale + 2 * kMargin;
    const int32_t height = 2 * kHistHeight + 3 * kMargin;
    const double peak = double(MaxCount(before, after));
    Canvas canvas(width, height, {255, 255, 255});
    const Histogram* hists[] = {&before, &after};
    const Rgb colors[] = {{119, 119, 119}, {217, 130, 43}};
    for (int i = 0; i < 2; ++i) {
        const int32_t base = kMargin + (i + 1) * kHistHeight + i * kMargin;
        for (int v = 0; v < 256; ++v) {
            const int32_t h = int32_t(double((*hists[i])[size_t(v)]) / peak * kHistHeight + 0.5);
            if (h > 0)
                canvas.FillRect(kMargin + v * kScale, base - h, kMargin + v * kScale + kScale - 1,
                                base - 1, colors[i]);
        }
        canvas.Line(kMargin, base, kMargin + kSpan + kScale, base, {0, 0, 0});
    }
    return canvas.image();
}

Image SideBySide(const Image& before, const Image& after) {
    constexpr int32_t kGap = 8;
    Image out;
    out.channels = std::max(before.channels, after.channels);
    out.width = before.width + kGap + after.width;
    out.height = std::max(before.height, after.height);
    out.pixels.assign(size_t(out.width) * size_t(out.height) * size_t(out.channels), 0);
    auto blit = [&out](const Image& src, int32_t left) {
        for (int32_t y = 0; y < src.height; ++y)
            for (int32_t x = 0; x < src.width; ++x) {
                const uint8_t* s = src.pixels.data() + (size_t(y) * size_t(src.width) + size_t(x)) *
                                                           size_t(src.channels);
                uint8_t* d =
                    out.pixels.data() +
                    (size_t(y) * size_t(out.width) + size_t(left + x)) * size_t(out.channels);
                // Gray widens to RGB; a missing alpha is opaque.
                const bool gray = src.channels <= 2;
                const bool hasAlpha = src.channels == 2 || src.channels == 4;
                for (int c = 0; c < out.channels; ++c) {
                    const bool alphaSlot =
                        (out.channels == 2 || out.channels == 4) && c == out.channels - 1;
                    if (alphaSlot)
                        d[c] = hasAlpha ? s[src.channels - 1] : 255;
                    else
                        d[c] = gray ? s[0] : s[c];
                }
            }
    };
    blit(before, 0);
    blit(after, before.width + kGap);
    return out;
}

namespace {

// What the pictures of a report are drawn from.
struct ReportInputs {
    const ToneCurve& curve;
    Histogram before, after;
    Image pair;
    std::vector<uint8_t> pairPng;
};

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Png(const Image& image) {
    std::vector<uint8_t> png;
    std::string error;
    return EncodePng(image, &png, &error) ? png : std::vector<uint8_t>();
}

// Every file of a report, in the order written: adding a file is one line.
struct ReportFile {
    const char* name;
    std::vector<uint8_t> (*draw)(const ReportInputs&);
};
const ReportFile kReportFiles[] = {
    {"curve.svg",
     [](const ReportInputs& r) {
         return Bytes(CurveSvg(r.curve, "tone curve applied"));
     }},
    {"curve.png",
     [](const ReportInputs& r) {
         return Png(CurvePng(r.curve));
     }},
    {"histogram.svg",
     [](const ReportInputs& r) {
         return Bytes(HistogramSvg(r.before, r.after));
     }},
    {"histogram.png",
     [](const ReportInputs& r) {
         return Png(HistogramPng(r.before, r.after));
     }},
    {"before_after.svg",
     [](const ReportInputs& r) {
         return Bytes(EmbeddedPngSvg(r.pairPng, r.pair.width, r.pair.height, "before | after"));
     }},
    {"before_after.png",
     [](const ReportInputs& r) {
         return r.pairPng;
     }},
};

}  // namespace

std::vector<std::string> ReportFileNames() {
    std::vector<std::string> names;
    for (const ReportFile& file : kReportFiles) names.push_back(file.name);
    return names;
}

bool WriteReport(const std::string& dir, const Image& before, const Image& after,
                 const std::vector<uint8_t>& lumaBefore, const std::vector<uint8_t>& lumaAfter,
                 const ToneCurve& curve, std::string* error) {
    if (!EnsureDirectory(dir, error)) return false;
    ReportInputs inputs{
        curve, LumaHistogram(lumaBefore), LumaHistogram(lumaAfter), SideBySide(before, after), {}};
    if (!EncodePng(inputs.pair, &inputs.pairPng, error)) return false;
    std::vector<NamedBytes> files;
    for (const ReportFile& file : kReportFiles) {
        files.push_back(NamedBytes{dir + "/" + file.name, file.draw(inputs)});
        if (files.back().bytes.empty()) {
            *error = "cannot draw " + files.back().path;
            return false;
        }
    }
    return WriteFilesAtomically(files, error);
}

}  // namespace VornTool
