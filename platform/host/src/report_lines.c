/* The reader of the library's report lines (vorn/report_lines.h). */
#include "vorn/report_lines.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The message texts of the GTM operators, searched for because the line's
 * prefix ("[ERROR][SW_PROC] <file>:<line> <function>() ") varies. */
static const char kStatsText[] = "SWTonemap_stats mean luma: ";
static const char kAdaptiveText[] = "Applying GTM adaptive=";
static const char kFixedText[] = "Applying Fixed GTM, width: ";

/* The rest of the message after `marker`, or NULL when the line is another one. */
static const char* MessageTail(const char* text, const char* marker) {
    const char* at = strstr(text, marker);
    return at != NULL ? at + strlen(marker) : NULL;
}

/* A token sscanf split off is a value when it is a whole number as %f
 * prints one; a longer token is no %f of the library's. */
static int IsNumber(const char* token) {
    char* end = NULL;
    if (strlen(token) >= VORN_REPORT_VALUE_CHARS) return 0;
    (void)strtof(token, &end);
    return end != token && *end == '\0';
}

static void Keep(char* to, const char* from) {
    memcpy(to, from, strlen(from) + 1);
}

static void KeepCurve(VornReportLines* report, const char* gain, const char* gamma) {
    report->hasCurve = 1;
    Keep(report->gain, gain);
    Keep(report->gamma, gamma);
}

void VornReportLinesAdd(VornReportLines* report, const char* text) {
    const char* tail;
    /* One more than a value holds, so that an overlong token is seen. */
    char luma[64], gain[64], gamma[64];
    int adaptive, width, height, stride;

    if ((tail = MessageTail(text, kStatsText)) != NULL) {
        if (sscanf(tail, "%48[^,], gain_factor: %48[^,], gamma_factor: %48s", luma, gain, gamma) !=
                3 ||
            !IsNumber(luma) || !IsNumber(gain) || !IsNumber(gamma))
            return;
        report->hasMeanLuma = 1;
        Keep(report->meanLuma, luma);
        if (!report->hasApplied) KeepCurve(report, gain, gamma);
    } else if ((tail = MessageTail(text, kAdaptiveText)) != NULL) {
        if (sscanf(tail, "%d width: %d, height: %d, stride: %d, gamma: %48[^,], gain: %48s",
                   &adaptive, &width, &height, &stride, gamma, gain) != 6 ||
            !IsNumber(gamma) || !IsNumber(gain))
            return;
        report->hasApplied = 1;
        KeepCurve(report, gain, gamma);
    } else if ((tail = MessageTail(text, kFixedText)) != NULL) {
        if (sscanf(tail, "%d, height: %d, stride: %d, gamma: %48[^,], gain: %48s", &width, &height,
                   &stride, gamma, gain) != 5 ||
            !IsNumber(gamma) || !IsNumber(gain))
            return;
        report->hasApplied = 1;
        KeepCurve(report, gain, gamma);
    }
}

float VornReportLinesValue(const char* value) {
    return value[0] != '\0' ? strtof(value, NULL) : 0.0f;
}
