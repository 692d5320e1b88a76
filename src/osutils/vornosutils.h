// OS utilities: formatting, file names, date and time, the system log and
// aligned allocation. Static operations only; no state of their own.
#ifndef VORN_OSUTILS_H
#define VORN_OSUTILS_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

// Local calendar time of one log line, filled by OsUtils::GetDateTime. The
// calendar fields are copied unchanged from localtime (month counts from 0,
// year from 1900).
struct VornDateTime {
    int32_t seconds;
    int32_t microseconds;
    int32_t minutes;
    int32_t hours;
    int32_t dayOfMonth;
    int32_t month;
    int32_t year;
    int32_t weekday;
    int32_t yearDay;
    int32_t daylightSaving;
};

namespace Vorn {

// Log levels run from 0 to kLogLevelCount - 1; the per-level tables of the
// log configuration and of the system-log priorities have this many entries.
constexpr uint32_t kLogLevelCount = 11;

class OsUtils {
public:
    OsUtils() = delete;

    // Returns the length of the full text, or -1 when it did not fit into a
    // nonzero size. A size of 0 writes nothing and returns the full length.
    static int32_t SNPrintF(char* buffer, uint64_t size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static int32_t VSNPrintF(char* buffer, uint64_t size, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
    static int32_t FPrintF(FILE* stream, const char* format, ...)
        __attribute__((format(printf, 2, 3)));

    // The part of `path` after its last '/', as a pointer into `path`.
    static const char* GetFileName(const char* path);
    // Fills `record` from the wall clock; leaves it untouched on failure.
    static void GetDateTime(VornDateTime* record);
    // Hands one finished line to the system log at the priority of `level`.
    static void LogSystem(uint32_t level, const char* text);
    // Whether the system log takes a line of `level` under the library's tag
    // (the platform's own loggability check): a line it would drop need not
    // be formatted.
    static bool SystemLogTakes(uint32_t level);

    // A block of `size` bytes at a power-of-two `alignment` (0 means 8, and
    // anything below 8 is raised to 8); null for a non-power of two or when
    // the platform refuses. Contents are not initialised.
    static void* MallocAligned(unsigned long size, unsigned long alignment);
    static void FreeAligned(void* block);

    // The system-log priority of a log level (levels from kLogLevelCount on
    // take 6).
    static int LogPriority(uint32_t level);
};

}  // namespace Vorn

#endif  // VORN_OSUTILS_H
