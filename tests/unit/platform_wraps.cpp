// The link-time wraps of the wrapped test program.
#include "platform_wraps.h"

#include <cstdlib>

namespace VornTest {
MemalignRecord g_memalign;
ClockRecord g_clock;
}  // namespace VornTest

using VornTest::g_clock;
using VornTest::g_memalign;

extern "C" {

// Exhaustion tests expect null from the allocator, also in builds under a
// sanitizer, whose allocator otherwise ends the process.
__attribute__((used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
__attribute__((used)) const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}

int __real_posix_memalign(void** block, size_t alignment, size_t size);
int __real_gettimeofday(struct timeval* tv, void* tz);
struct tm* __real_localtime_r(const time_t* seconds, struct tm* result);

int __wrap_posix_memalign(void** block, size_t alignment, size_t size) {
    ++g_memalign.count;
    g_memalign.alignment = alignment;
    g_memalign.size = size;
    if (g_memalign.failWith != 0) return g_memalign.failWith;
    const int rc = __real_posix_memalign(block, alignment, size);
    g_memalign.block = rc == 0 ? *block : nullptr;
    return rc;
}

int __wrap_gettimeofday(struct timeval* tv, void* tz) {
    if (!g_clock.active) return __real_gettimeofday(tv, tz);
    if (g_clock.clockFails) return -1;
    *tv = g_clock.now;
    return 0;
}

struct tm* __wrap_localtime_r(const time_t* seconds, struct tm* result) {
    if (!g_clock.active) return __real_localtime_r(seconds, result);
    if (g_clock.calendarFails) return nullptr;
    *result = g_clock.calendar;
    return result;
}

}  // extern "C"
