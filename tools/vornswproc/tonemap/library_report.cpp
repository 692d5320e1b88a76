/*
 * Folds the text of one call's log entries, in order, into a single VornReportLines, then converts
 * its flags and values; with no entries both flags stay false.
 */
#include "tonemap/library_report.h"

#include "vorn/report_lines.h"

namespace VornTool {

LibraryReport ParseLibraryReport(const std::vector<VornHost::LogEntry>& entries) {
    VornReportLines lines = {};
    for (const auto& entry : entries) VornReportLinesAdd(&lines, entry.text.c_str());
    LibraryReport report;
    report.hasStats = lines.hasMeanLuma != 0;
    report.hasApplied = lines.hasApplied != 0;
    report.meanLuma = VornReportLinesValue(lines.meanLuma);
    report.gain = VornReportLinesValue(lines.gain);
    report.gamma = VornReportLinesValue(lines.gamma);
    return report;
}

}  // namespace VornTool
