// Recorders for the platform calls that the wrapped test program intercepts
// at link time (--wrap=posix_memalign,--wrap=gettimeofday,--wrap=localtime_r).
// Only calls made from the objects linked into that program are seen.
#ifndef VORN_TESTS_UNIT_PLATFORM_WRAPS_H
#define VORN_TESTS_UNIT_PLATFORM_WRAPS_H

#include <sys/time.h>

#include <cstddef>
#include <ctime>

namespace VornTest {

struct MemalignRecord {
    int count = 0;
    size_t alignment = 0;
    size_t size = 0;
    void* block = nullptr;
    int failWith = 0;  // nonzero: refuse with this error
};

// A fixed clock and calendar; when not active, the real calls are made.
struct ClockRecord {
    bool active = false;
    bool clockFails = false;
    bool calendarFails = false;
    struct timeval now = {};
    struct tm calendar = {};
};

extern MemalignRecord g_memalign;
extern ClockRecord g_clock;

}  // namespace VornTest

#endif  // VORN_TESTS_UNIT_PLATFORM_WRAPS_H
