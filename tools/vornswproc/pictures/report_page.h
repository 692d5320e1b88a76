// The report's page, index.html: what the run was asked and what the library
// reported, beside the pictures the report draws.
#ifndef VORNSWPROC_REPORT_PAGE_H
#define VORNSWPROC_REPORT_PAGE_H

#include <cstdint>
#include <string>

#include "formats/raw_layout.h"
#include "tonemap/library_report.h"
#include "tonemap/tone_request.h"

namespace VornTool {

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
    std::string layout;       // raw and y4m input: DescribeLayout; empty for PGM and PNG
    uint64_t frames = 1;      // frames mapped
    uint64_t shownFrame = 0;  // the frame the pictures show, as the input numbers it
    LibraryReport library;    // of that frame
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

}  // namespace VornTool

#endif  // VORNSWPROC_REPORT_PAGE_H
