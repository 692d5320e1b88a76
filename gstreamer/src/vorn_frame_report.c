#include "vorn_frame_report.h"

#include <stdio.h>
#include <string.h>

/* Message texts of the GTM operators, as they follow the line's prefix
 * ("[ERROR][SW_PROC] <file>:<line> <function>() "). */
static const char kStatsText[] = "SWTonemap_stats mean luma: ";
static const char kAdaptiveText[] = "Applying GTM adaptive=";
static const char kFixedText[] = "Applying Fixed GTM, width: ";

/* The rest of the message after `marker`, or NULL when the line is another one. */
static const char* MessageTail(const char* text, const char* marker) {
    const char* at = strstr(text, marker);
    return at ? at + strlen(marker) : NULL;
}

/* Copies the value of a line that sscanf split: a bounded token. */
static void Keep(gchar* to, const char* from) {
    g_strlcpy(to, from, VORN_FRAME_REPORT_VALUE_CHARS);
}

void VornFrameReportAddLine(VornFrameReport* report, const char* text) {
    const char* tail;
    /* One more than a value holds: a longer token is no %f of the library's. */
    char luma[64], gain[64], gamma[64];
    int adaptive, width, height, stride;

    if ((tail = MessageTail(text, kStatsText)) != NULL) {
        if (sscanf(tail, "%47[^,], gain_factor: %47[^,], gamma_factor: %47s", luma, gain, gamma) ==
            3) {
            report->hasMeanLuma = TRUE;
            Keep(report->meanLuma, luma);
            report->hasCurve = TRUE;
            Keep(report->gain, gain);
            Keep(report->gamma, gamma);
        }
    } else if ((tail = MessageTail(text, kAdaptiveText)) != NULL) {
        if (sscanf(tail, "%d width: %d, height: %d, stride: %d, gamma: %47[^,], gain: %47s",
                   &adaptive, &width, &height, &stride, gamma, gain) == 6) {
            report->hasCurve = TRUE;
            Keep(report->gain, gain);
            Keep(report->gamma, gamma);
        }
    } else if ((tail = MessageTail(text, kFixedText)) != NULL) {
        if (sscanf(tail, "%d, height: %d, stride: %d, gamma: %47[^,], gain: %47s", &width, &height,
                   &stride, gamma, gain) == 5) {
            report->hasCurve = TRUE;
            Keep(report->gain, gain);
            Keep(report->gamma, gamma);
        }
    }
}
