#include "library_report.h"

#include <cstdio>
#include <string>

namespace VornTool {
namespace {

// The three lines, from the marker text on; the marker is searched for
// since the line's prefix carries the file, line and function names.
constexpr const char* kStatsMarker = "SWTonemap_stats mean luma: ";
constexpr const char* kStatsFormat =
    "SWTonemap_stats mean luma: %f, gain_factor: %f, gamma_factor: %f";
constexpr const char* kAdaptiveMarker = "Applying GTM adaptive=";
constexpr const char* kAdaptiveFormat =
    "Applying GTM adaptive=%*d width: %*d, height: %*d, stride: %*d, gamma: %f, gain: %f";
constexpr const char* kFixedMarker = "Applying Fixed GTM, ";
constexpr const char* kFixedFormat =
    "Applying Fixed GTM, width: %*d, height: %*d, stride: %*d, gamma: %f, gain: %f";

// The text from `marker` on, or null when the line does not hold it.
const char* From(const std::string& text, const char* marker) {
    const size_t at = text.find(marker);
    return at == std::string::npos ? nullptr : text.c_str() + at;
}

}  // namespace

LibraryReport ParseLibraryReport(const std::vector<VornHost::LogEntry>& entries) {
    LibraryReport report;
    for (const auto& entry : entries) {
        float a = 0.0f, b = 0.0f, c = 0.0f;
        if (const char* stats = From(entry.text, kStatsMarker)) {
            if (std::sscanf(stats, kStatsFormat, &a, &b, &c) != 3) continue;
            report.hasStats = true;
            report.meanLuma = a;
            if (!report.hasApplied) {
                report.gain = b;
                report.gamma = c;
            }
        } else if (const char* applied = From(entry.text, kAdaptiveMarker)) {
            if (std::sscanf(applied, kAdaptiveFormat, &a, &b) != 2) continue;
            report.hasApplied = true;
            report.gamma = a;
            report.gain = b;
        } else if (const char* fixed = From(entry.text, kFixedMarker)) {
            if (std::sscanf(fixed, kFixedFormat, &a, &b) != 2) continue;
            report.hasApplied = true;
            report.gamma = a;
            report.gain = b;
        }
    }
    return report;
}

}  // namespace VornTool
