// OS utilities on Linux and Android.
#include "vornosutils.h"

#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include "vornplatform.h"

namespace Vorn {

namespace {

constexpr const char kSystemLogTag[] = "Vorn";
constexpr unsigned long kDefaultAlignment = 8;

// System-log priority by log level; every higher level logs as error.
constexpr int kPriorityByLevel[kLogLevelCount] = {3, 6, 5, 4, 4, 2, 4, 5, 4, 4, 4};
constexpr int kPriorityAboveTable = 6;
// The priority below which the platform drops a line when no property says
// otherwise: verbose, the one __android_log_write itself assumes, so that a
// line is formatted exactly when the write would deliver it.
constexpr int kLoggableByDefault = 2;

}  // namespace

int32_t OsUtils::VSNPrintF(char* buffer, uint64_t size, const char* format, va_list args) {
    const int n = vsnprintf(buffer, size, format, args);
    // Compare against the whole 64-bit size: a text that fitted into a buffer
    // of 2 GiB or more is not reported as cut. Below 2 GiB this is the same
    // as comparing with the size as a signed 32-bit number.
    if (n >= 0 && size != 0 && static_cast<uint64_t>(n) >= size) return -1;
    return n;
}

int32_t OsUtils::SNPrintF(char* buffer, uint64_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = VSNPrintF(buffer, size, format, args);
    va_end(args);
    return n;
}

int32_t OsUtils::FPrintF(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vfprintf(stream, format, args);
    va_end(args);
    return n;
}

const char* OsUtils::GetFileName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void OsUtils::GetDateTime(VornDateTime* record) {
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) return;
    const time_t seconds = now.tv_sec;
    struct tm calendar;
    // The re-entrant form: every caller gets its own calendar fields.
    if (localtime_r(&seconds, &calendar) == nullptr) return;
    record->seconds = calendar.tm_sec;
    record->microseconds = static_cast<int32_t>(static_cast<uint32_t>(now.tv_usec));
    record->minutes = calendar.tm_min;
    record->hours = calendar.tm_hour;
    record->dayOfMonth = calendar.tm_mday;
    record->month = calendar.tm_mon;
    record->year = calendar.tm_year;
    record->weekday = calendar.tm_wday;
    record->yearDay = calendar.tm_yday;
    record->daylightSaving = calendar.tm_isdst;
}

int OsUtils::LogPriority(uint32_t level) {
    return level < kLogLevelCount ? kPriorityByLevel[level] : kPriorityAboveTable;
}

void OsUtils::LogSystem(uint32_t level, const char* text) {
    __android_log_write(LogPriority(level), kSystemLogTag, text);
}

bool OsUtils::SystemLogTakes(uint32_t level) {
    return __android_log_is_loggable(LogPriority(level), kSystemLogTag, kLoggableByDefault) != 0;
}

void* OsUtils::MallocAligned(unsigned long size, unsigned long alignment) {
    if (alignment == 0) {
        alignment = kDefaultAlignment;
    } else if ((alignment & (alignment - 1)) != 0) {
        return nullptr;  // not a power of two
    } else if (alignment < kDefaultAlignment) {
        alignment = kDefaultAlignment;
    }
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0) return nullptr;
    return block;
}

void OsUtils::FreeAligned(void* block) {
    free(block);
}

}  // namespace Vorn
