// Pictures of a run: the tone curve, the luma histograms before and after,
// and the frame before and after side by side, each drawn once and written
// as SVG and PNG; a preview of the pair; and index.html, one page that shows
// them with what the library reported.
#ifndef VORNSWPROC_REPORT_H
#define VORNSWPROC_REPORT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tonemap/curve.h"
#include "pictures/drawing.h"
#include "formats/image_io.h"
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

// The curve's title: the gamma and gain the library reported applying.
std::string CurveTitle(const LibraryReport& library);

// The raw or y4m layout as the page states it: format, size, each plane's
// stride and offset, and the frame size ("i420 1282x720; plane strides
// 1284,644,644; plane offsets 0,924480,1156320; frame size 1388160 bytes").
std::string DescribeLayout(const RawLayout& layout, bool y4m);

// What the page says about the run.
struct ReportFacts {
    ToneRequest request;
    std::string input;  // as named on the command line ("-": standard input)
    std::string output;
    std::string layout;     // raw and y4m input: DescribeLayout; empty for PGM and PNG
    uint64_t frames = 1;    // the pictures show the first
    LibraryReport library;  // of the first frame
    Vorn::SWResult result = Vorn::SWResultSuccess;  // of the run
};

// "adaptive GTM", "fixed GTM, gamma 2.2, gain 1", ...
std::string DescribeRequest(const ToneRequest& request);

struct PictureSize {
    int32_t width = 0, height = 0;
    double scale = 1.0;  // of the frames in it
};

// The page: plain HTML and CSS, the pictures by their names beside it; one
// column, two from 1200 pixels wide. It shows the preview and links the
// before/after picture (their sizes given).
std::string ReportPage(const ReportFacts& facts, const PictureSize& pair,
                       const PictureSize& preview);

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
