// The report of a run: the tone curve, the luma histograms before and
// after, and the frame before and after side by side, each drawn once and
// written as SVG and PNG, a preview of the pair, and the page that shows
// them (report_page.h), all written into one folder together.
#ifndef VORNSWPROC_REPORT_H
#define VORNSWPROC_REPORT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/image_io.h"
#include "formats/raw_layout.h"
#include "pictures/drawing.h"
#include "pictures/report_page.h"
#include "tonemap/curve.h"
#include "tonemap/library_report.h"
#include "tonemap/tone_request.h"

namespace VornTool {

using Histogram = std::array<uint64_t, 256>;

Histogram LumaHistogram(const std::vector<uint8_t>& luma);

// Each picture in the given format.
bool CurvePicture(const ToneCurve& curve, const std::string& title, PictureFormat format,
                  std::vector<uint8_t>* bytes, std::string* error);
bool HistogramPicture(const Histogram& before, const Histogram& after, PictureFormat format,
                      std::vector<uint8_t>* bytes, std::string* error);
// Before on the left, after on the right, 8 pixels apart, each at its own
// size under its label (smaller only where the pair would exceed
// kMaxPictureSide).
bool BeforeAfterPicture(const Image& before, const Image& after, PictureFormat format,
                        std::vector<uint8_t>* bytes, std::string* error);

// The pair without labels, both frames scaled alike to at most 2 megapixels:
// the page's preview (PNG), which links the full-size pictures.
bool PreviewPicture(const Image& before, const Image& after, std::vector<uint8_t>* bytes,
                    std::string* error);

// The files a report writes into its folder (the pictures and index.html),
// declared before any work so that no input or other output lies where the
// report writes.
std::vector<std::string> ReportFileNames();

// The scale at which the before/after picture shows two frames of these
// sizes: 1, or below where the pair would exceed kMaxPictureSide.
double PairScale(int32_t beforeWidth, int32_t beforeHeight, int32_t afterWidth,
                 int32_t afterHeight);
// A frame as the before/after picture shows it: the image itself at scale 1,
// else scaled down to the size it is drawn at (each pixel the average of the
// pixels it covers; an alpha channel that is opaque throughout is dropped),
// so that a report of a large frame holds no full-size copy of it.
Image PairPreview(Image image, double scale);

// The parts of a report that come from the luma planes, taken while they
// exist: the histograms before and after, and the curve applied.
struct ReportLuma {
    Histogram before{};
    Histogram after{};
    ToneCurve curve{};
};

// Writes into dir (created if missing) every file ReportFileNames() names:
// all are written to temporary files before the first is renamed in place.
// before and after: the frames, or their PairPreview().
bool WriteReport(const std::string& dir, const Image& before, const Image& after,
                 const ReportLuma& luma, const ReportFacts& facts, std::string* error);

}  // namespace VornTool

#endif  // VORNSWPROC_REPORT_H
