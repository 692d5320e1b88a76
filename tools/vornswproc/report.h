// Pictures of a run: the tone curve, the luma histograms before and after,
// and the frame before and after side by side, each as SVG (no dependency)
// and as PNG.
#ifndef VORNSWPROC_REPORT_H
#define VORNSWPROC_REPORT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "curve.h"
#include "image_io.h"

namespace VornTool {

using Histogram = std::array<uint64_t, 256>;

Histogram LumaHistogram(const std::vector<uint8_t>& luma);

std::string CurveSvg(const ToneCurve& curve, const std::string& title);
std::string HistogramSvg(const Histogram& before, const Histogram& after);
// An SVG that shows the given PNG (embedded as a data URI) at its size.
std::string EmbeddedPngSvg(const std::vector<uint8_t>& png, int32_t width, int32_t height,
                           const std::string& title);

Image CurvePng(const ToneCurve& curve);
Image HistogramPng(const Histogram& before, const Histogram& after);
// Before on the left, after on the right, 8 pixels apart.
Image SideBySide(const Image& before, const Image& after);

// The files a report writes into its folder, declared before any work so
// that no input or other output lies where the report writes.
std::vector<std::string> ReportFileNames();

// Writes into dir (created if missing) every file ReportFileNames() names:
// all are written to temporary files before the first is renamed in place.
bool WriteReport(const std::string& dir, const Image& before, const Image& after,
                 const std::vector<uint8_t>& lumaBefore, const std::vector<uint8_t>& lumaAfter,
                 const ToneCurve& curve, std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_REPORT_H
