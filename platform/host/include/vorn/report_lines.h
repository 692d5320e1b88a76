/* Reads what the library reported for one call from the log lines it wrote
 * during that call: the mean luma it measured and the gain and gamma it
 * applied. The tool and the GStreamer element both take their numbers from
 * here and never recompute them. C, so that both can use it.
 *
 * Each value is kept as the text the library printed ("%f": six decimals), so
 * that a reader sees the number the library wrote; VornReportLinesValue gives
 * it as a float. */
#ifndef VORN_REPORT_LINES_H
#define VORN_REPORT_LINES_H

#ifdef __cplusplus
extern "C" {
#endif

/* A %f of a float's range (at most 47 characters), and its terminator. */
#define VORN_REPORT_VALUE_CHARS 48

typedef struct VornReportLines {
    /* The adaptive statistics line ("SWTonemap_stats mean luma: ...") was
     * seen: meanLuma holds its mean luma. The fixed curve measures nothing. */
    int hasMeanLuma;
    /* An "Applying GTM adaptive=..." or "Applying Fixed GTM, ..." line was seen. */
    int hasApplied;
    /* gain and gamma hold the curve of the call: from the applied line once
     * one was seen, else from the statistics line. */
    int hasCurve;
    char meanLuma[VORN_REPORT_VALUE_CHARS];
    char gain[VORN_REPORT_VALUE_CHARS];
    char gamma[VORN_REPORT_VALUE_CHARS];
} VornReportLines;

/* Takes one log line's text into `report` (zero-initialised before the
 * first line). Lines that are none of the three, or that do not carry their
 * values as numbers, leave it as it is. */
void VornReportLinesAdd(VornReportLines* report, const char* text);

/* A value of the report as a float (as scanf's %f reads it); 0 for an empty one. */
float VornReportLinesValue(const char* value);

#ifdef __cplusplus
}
#endif

#endif /* VORN_REPORT_LINES_H */
