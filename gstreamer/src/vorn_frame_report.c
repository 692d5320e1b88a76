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

void VornFrameReportAddLine(VornFrameReport* report, const char* text) {
    const char* tail;
    double luma, gain, gamma;
    int adaptive, width, height, stride;

    if ((tail = MessageTail(text, kStatsText)) != NULL) {
        if (sscanf(tail, "%lf, gain_factor: %lf, gamma_factor: %lf", &luma, &gain, &gamma) == 3) {
            report->hasMeanLuma = TRUE;
            report->meanLuma = luma;
            report->hasCurve = TRUE;
            report->gain = gain;
            report->gamma = gamma;
        }
    } else if ((tail = MessageTail(text, kAdaptiveText)) != NULL) {
        if (sscanf(tail, "%d width: %d, height: %d, stride: %d, gamma: %lf, gain: %lf", &adaptive,
                   &width, &height, &stride, &gamma, &gain) == 6) {
            report->hasCurve = TRUE;
            report->gain = gain;
            report->gamma = gamma;
        }
    } else if ((tail = MessageTail(text, kFixedText)) != NULL) {
        if (sscanf(tail, "%d, height: %d, stride: %d, gamma: %lf, gain: %lf", &width, &height,
                   &stride, &gamma, &gain) == 5) {
            report->hasCurve = TRUE;
            report->gain = gain;
            report->gamma = gamma;
        }
    }
}
