// What the library said about one call, read back from the log lines it
// wrote during that call. The tool never recomputes the library's statistics:
// the summary it prints is the library's own report, parsed.
#ifndef VORNSWPROC_LIBRARY_REPORT_H
#define VORNSWPROC_LIBRARY_REPORT_H

#include <vector>

#include "vorn/hostplatform.h"

namespace VornTool {

// What the library reported for one call, read back from its log lines (never recomputed).
struct LibraryReport {
    // The adaptive statistics line ("SWTonemap_stats mean luma: ...") was seen.
    bool hasStats = false;
    // An "Applying GTM adaptive=..." or "Applying Fixed GTM, ..." line was seen.
    bool hasApplied = false;
    float meanLuma = 0.0f;  // from the statistics line
    float gain = 0.0f;      // the gain applied (adaptive gain_factor, or the fixed gain)
    float gamma = 0.0f;     // the gamma applied (adaptive gamma_factor, or the fixed gamma)
};

// Reads the statistics and applied-parameter lines among `entries` with the
// reader the GStreamer element uses too (vorn/report_lines.h); other lines are
// ignored. When both an adaptive statistics line and an applied line are
// present, gain and gamma come from the applied line.
LibraryReport ParseLibraryReport(const std::vector<VornHost::LogEntry>& entries);

}  // namespace VornTool

#endif  // VORNSWPROC_LIBRARY_REPORT_H
