/* The values the library reports for one call, read back from its log lines.
 *
 * The element publishes what the library says it did for a frame (the mean
 * luma it measured, the gain and gamma it applied), never values of its own:
 * the lines are the library's only account of them. */
#ifndef VORN_FRAME_REPORT_H
#define VORN_FRAME_REPORT_H

#include <glib.h>

G_BEGIN_DECLS

typedef struct VornFrameReport {
    gboolean hasMeanLuma; /* adaptive calls only: the fixed curve measures nothing */
    double meanLuma;
    gboolean hasCurve; /* gain and gamma of the curve the call applied */
    double gain;
    double gamma;
} VornFrameReport;

/* Takes one library log line into `report`. Lines that carry none of the
 * values leave it as it is. */
void VornFrameReportAddLine(VornFrameReport* report, const char* text);

G_END_DECLS

#endif /* VORN_FRAME_REPORT_H */
