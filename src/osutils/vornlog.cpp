// The diagnostic log and the trace markers of error reports.
#include "vornlog.h"

#include <fenv.h>
#include <stdarg.h>
#include <string.h>

#include <atomic>

#include "vornplatform.h"

namespace Vorn {

// Load-time values: every group at levels 0 to 3, none above; no debug file;
// system log on; no trace markers. Constant-initialised, no code at load.
LogConfigRecord LogConfig = {
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0},
    nullptr,
    1,
};

TraceConfigRecord TraceConfig = {0, 0};

namespace {

// Writes at most size - 1 characters and cuts the rest, as vsnprintf does.
class LineWriter {
public:
    LineWriter(char* buffer, size_t size) : out_(buffer), left_(size - 1) {}
    void Put(char c) {
        if (left_ == 0) return;
        *out_++ = c;
        --left_;
    }
    void Append(const char* text, size_t length) {
        const size_t n = length < left_ ? length : left_;
        memcpy(out_, text, n);
        out_ += n;
        left_ -= n;
    }
    void Finish() { *out_ = '\0'; }

private:
    char* out_;
    size_t left_;
};

void PutUnsigned(LineWriter& writer, uint64_t value, int minDigits) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n < minDigits) digits[n++] = '0';
    while (n > 0) writer.Put(digits[--n]);
}

// "%f" of a finite double below 2^32 in magnitude: the exact value rounded
// to six decimals, ties to even, which is what the C library prints in
// round-to-nearest. The value is m 2^e with m below 2^53 and e below -20, so
// m 10^6 is below 2^73 and its quotient by 2^-e is exact in 128 bits.
// Anything else (NaN, infinities, larger values, whose spelling the C
// libraries do not all share or which need more digits) is left to the C
// library: the result is false.
bool PutFixed6(LineWriter& writer, double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0x7ff) return false;
    uint64_t scaled = 0;  // value x 10^6, rounded
    if (biased != 0 || mantissa != 0) {
        int exponent = -1074;
        if (biased != 0) {
            mantissa |= uint64_t{1} << 52;
            exponent = biased - 1075;
        }
        if (exponent > -21) return false;
        const unsigned shift = static_cast<unsigned>(-exponent);
        // Below 2^73 it stays below half of 2^74 and more: it rounds to 0.
        if (shift < 74) {
            const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * 1000000u;
            const unsigned __int128 one = 1;
            scaled = static_cast<uint64_t>(product >> shift);
            const unsigned __int128 rest = product & ((one << shift) - 1);
            const unsigned __int128 half = one << (shift - 1);
            if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
        }
    }
    if (negative) writer.Put('-');
    PutUnsigned(writer, scaled / 1000000, 1);
    writer.Put('.');
    PutUnsigned(writer, scaled % 1000000, 6);
    return true;
}

// The line of a format that holds only %s, %d, %f and %%, the library's own
// conversions, written without the C library's formatter: for the two lines
// of a GTM call that took most of their cost, the five %f above all. Gives
// exactly vsnprintf's text into a buffer of `size` bytes; false, with the
// buffer unspecified, for any other conversion, for a %f the C library
// must spell, and for %f outside round-to-nearest, the mode the C library
// would otherwise follow.
bool FormatOwnConversions(char* buffer, size_t size, const char* format, va_list args) {
    LineWriter writer(buffer, size);
    bool nearestChecked = false;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            const char* end = strchr(p, '%');
            const size_t length = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
            writer.Append(p, length);
            p += length - 1;
            continue;
        }
        switch (*++p) {
            case '%': writer.Put('%'); break;
            case 's': {
                const char* text = va_arg(args, const char*);
                if (text == nullptr) text = "(null)";
                writer.Append(text, strlen(text));
                break;
            }
            case 'd': {
                const int value = va_arg(args, int);
                if (value < 0) writer.Put('-');
                const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(int64_t{value})
                                                     : static_cast<uint64_t>(value);
                PutUnsigned(writer, magnitude, 1);
                break;
            }
            case 'f': {
                if (!nearestChecked) {
                    if (fegetround() != FE_TONEAREST) return false;
                    nearestChecked = true;
                }
                if (!PutFixed6(writer, va_arg(args, double))) return false;
                break;
            }
            default: return false;
        }
    }
    writer.Finish();
    return true;
}

}  // namespace

void Log::LogSystem(uint32_t level, const char* format, ...) {
    // A line the system log would drop is not formatted for it: the
    // formatting is a large part of a call on a small plane.
    const bool toSystemLog = LogConfig.toSystemLog == 1 && OsUtils::SystemLogTakes(level);
    FILE* const logFile = LogConfig.logFile;
    if (!toSystemLog && logFile == nullptr) return;

    // The text vsnprintf gives, a longer one cut; the library's own
    // conversions are written directly, anything else by VSNPrintF.
    char line[kLogLineSize];
    va_list args;
    va_start(args, format);
    va_list own;
    va_copy(own, args);
    if (!FormatOwnConversions(line, sizeof(line), format, own))
        OsUtils::VSNPrintF(line, sizeof(line), format, args);
    va_end(own);
    va_end(args);

    if (toSystemLog) OsUtils::LogSystem(level, line);
    if (logFile != nullptr) {
        // Zeroed so that a failed clock query still prints a defined stamp.
        VornDateTime now = {};
        OsUtils::GetDateTime(&now);
        OsUtils::FPrintF(logFile, "%02d-%02d %02d:%02d:%02d:%03d %s\n", now.month, now.dayOfMonth,
                         now.hours, now.minutes, now.seconds,
                         static_cast<int>(static_cast<uint32_t>(now.microseconds) / 1000u), line);
    }
}

const char* Log::GetFileName(const char* path) {
    return OsUtils::GetFileName(path);
}

namespace {

bool TraceCategoryEnabled() {
    if (!atrace_is_ready.load(std::memory_order_acquire)) atrace_setup();
    return (atrace_enabled_tags & kTraceCategoryMask) != 0;
}

}  // namespace

void EmitTraceMarker(const char* text) {
    // Each check reads the platform state afresh, as tracing may be switched
    // on or off between the two halves of the slice.
    if (TraceCategoryEnabled()) atrace_begin_body(text);
    if (TraceCategoryEnabled()) atrace_end_body();
}

}  // namespace Vorn
