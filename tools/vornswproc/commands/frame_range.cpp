/*
 * Parses the A:B argument of --frames into a half-open range and words a range for messages. Each
 * side goes through the same digit check that single frame numbers use, and an omitted side keeps
 * the struct's default. The caller's range is written only on success; on failure only the error
 * text is.
 */
#include "commands/frame_range.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace VornTool {
bool ParseFrameNumber(const std::string& text, uint64_t* value) {
    // The largest 19-digit number, 9999999999999999999, is below 2^64 - 1, so strtoull cannot
    // overflow and no parsed number equals kEnd.
    if (text.empty() || text.size() > 19) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

bool ParseFrameRange(const std::string& text, FrameRange* range, std::string* error) {
    const size_t colon = text.find(':');
    FrameRange parsed;
    bool ok = colon != std::string::npos && text.size() > 1;
    if (ok) {
        const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
        // "1:2:3" fails here, since its second part "2:3" is not all digits.
        ok = (a.empty() || ParseFrameNumber(a, &parsed.first)) &&
             (b.empty() || ParseFrameNumber(b, &parsed.end));
    }
    if (!ok) {
        *error =
            "--frames needs A:B, frames A up to but not including B, counted from 0 "
            "(for example --frames 10:20, --frames 10: or --frames :5), not '" +
            text + "'";
        return false;
    }
    if (parsed.end <= parsed.first) {
        *error = "--frames " + text + " holds no frame: B must be above A (frames A to B-1)";
        return false;
    }
    parsed.given = true;
    *range = parsed;
    return true;
}

std::string DescribeFrameRange(const FrameRange& range) {
    return "frames " + std::to_string(range.first) + " to " +
           (range.end == FrameRange::kEnd ? std::string("the end") : std::to_string(range.end - 1));
}

}  // namespace VornTool
