/* The values the library reports for one call, read back from its log lines.
 *
 * The element publishes what the library says it did for a frame (the mean
 * luma it measured, the gain and gamma it applied), never values of its own:
 * the lines are the library's only account of them. Each value is kept as
 * the text the library printed ("%f": six decimals), so that whoever reads
 * the message sees the number the library wrote, not the nearest double to it
 * printed back with seventeen digits. */
#ifndef VORN_FRAME_REPORT_H
#define VORN_FRAME_REPORT_H

#include <glib.h>

G_BEGIN_DECLS

#define VORN_FRAME_REPORT_VALUE_CHARS 48 /* a %f of a float's range, and more */

typedef struct VornFrameReport {
    gboolean hasMeanLuma; /* adaptive calls only: the fixed curve measures nothing */
    gchar meanLuma[VORN_FRAME_REPORT_VALUE_CHARS];
    gboolean hasCurve; /* gain and gamma of the curve the call applied */
    gchar gain[VORN_FRAME_REPORT_VALUE_CHARS];
    gchar gamma[VORN_FRAME_REPORT_VALUE_CHARS];
} VornFrameReport;

/* Takes one library log line into `report`. Lines that carry none of the
 * values leave it as it is. */
void VornFrameReportAddLine(VornFrameReport* report, const char* text);

G_END_DECLS

#endif /* VORN_FRAME_REPORT_H */
