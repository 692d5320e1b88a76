/*
 * Tests the text of an option's value before CLI11 converts it. Each factory returns a validator
 * whose lambda answers an empty string to accept the value and a message to refuse it; no lambda
 * changes the text. The examples and limits are captured by copy, since the validator outlives the
 * call that made it.
 */
#include "cli/option_checks.h"

#include <cerrno>
#include <cstdlib>

#include "commands/frame_range.h"

namespace VornTool {

CLI::Validator NumberCheck(const std::string& example) {
    return CLI::Validator(
        [example](std::string& text) -> std::string {
            char* end = nullptr;
            std::strtod(text.c_str(), &end);
            // Empty text must be refused by itself: strtod stops at once on the terminator, which
            // looks like a full read. For 2.2x, end stays on the x.
            if (!text.empty() && *end == '\0') return "";
            return "needs a number, for example " + example + ", not '" + text + "'";
        },
        "NUMBER");
}

CLI::Validator WholeNumberCheck(int64_t lowest, int64_t highest, const std::string& example) {
    return CLI::Validator(
        [lowest, highest, example](std::string& text) -> std::string {
            char* end = nullptr;
            // strtoll sets errno on overflow but does not clear it, and its clamped result could
            // pass a limit of INT64_MAX.
            errno = 0;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            if (!text.empty() && *end == '\0' && errno == 0 && value >= lowest && value <= highest)
                return "";
            return "needs a whole number from " + std::to_string(lowest) + " to " +
                   std::to_string(highest) + ", for example " + example + ", not '" + text + "'";
        },
        "N");
}

CLI::Validator ByteCountCheck(const std::string& example) {
    return CLI::Validator(
        [example](std::string& text) -> std::string {
            // Any 19 digits fit a uint64_t, as 9999999999999999999 is below 18446744073709551615;
            // 20 digits may not.
            bool digits = !text.empty() && text.size() <= 19;
            for (char c : text) digits = digits && c >= '0' && c <= '9';
            if (digits) return "";
            return "needs a byte count, for example " + example + ", not '" + text + "'";
        },
        "BYTES");
}

CLI::Validator FrameNumberCheck(const std::string& example) {
    return CLI::Validator(
        [example](std::string& text) -> std::string {
            uint64_t frame = 0;
            if (ParseFrameNumber(text, &frame)) return "";
            return "needs a frame number, counted from 0 as --frames counts them, for example " +
                   example + ", not '" + text + "'";
        },
        "N");
}

CLI::Validator StrideCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            // Empty text reads as 0 and so fails the second test.
            if (*end == '\0' && value > 0) return "";
            return "needs a row pitch in bytes of at least the width (leave it out for the "
                   "width), not '" +
                   text + "'";
        },
        "BYTES");
}

CLI::Validator FramesCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // RunStatsCommand takes an empty string as --frames not given, so an empty value let
            // through here would select every frame.
            if (!text.empty()) return "";
            return "needs A:B, frames A up to but not including B, counted from 0 (for example "
                   "--frames 10:20, --frames 10: or --frames :5), not ''";
        },
        "");
}

}  // namespace VornTool
