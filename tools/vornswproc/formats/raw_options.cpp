/*
 * Turns the text of the raw frame options into numbers, and those into the RawLayout that locates
 * each plane of a frame. ParseRawFrameOptions comes first and checks spelling and which options
 * may go together; RawLayoutOf then hands its result to MakeRawLayout, which judges the geometry.
 * A successful parse with `given` false describes no raw input: its width and height stay zero.
 */
#include "formats/raw_options.h"

#include <algorithm>

#include "formats/frame_names.h"
#include "formats/gstreamer_layout.h"

namespace VornTool {

// Splits at the first x or X; a second one falls into the height part and fails there as a
// non-digit. *a may already be written when the second number is refused, so use both outputs only
// after true.
bool ParsePair(const std::string& text, bool allowSigned, int32_t* a, int32_t* b) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    auto parse = [allowSigned](const std::string& part, int32_t* value) {
        size_t i = 0;
        bool negative = false;
        if (allowSigned && !part.empty() && part[0] == '-') {
            negative = true;
            i = 1;
        }
        // Stops an empty part and a lone '-'. Nine digits give at most 999999999, which fits
        // int32_t.
        if (i >= part.size() || part.size() - i > 9) return false;
        int64_t v = 0;
        for (; i < part.size(); ++i) {
            if (part[i] < '0' || part[i] > '9') return false;
            v = v * 10 + (part[i] - '0');
        }
        *value = int32_t(negative ? -v : v);
        return true;
    };
    return parse(text.substr(0, x), a) && parse(text.substr(x + 1), b);
}

namespace {

// "1284,644,644": decimal numbers separated by commas.
bool ParseList(const std::string& text, std::vector<int64_t>* values) {
    values->clear();
    size_t pos = 0;
    for (;;) {
        // With no comma left, find returns npos and min turns it into the end of the text.
        // "1284,644" yields the ranges [0,4) and [5,8), and the second ends the loop.
        const size_t comma = std::min(text.find(',', pos), text.size());
        const std::string part = text.substr(pos, comma - pos);
        // Refuses an empty list, "1,,2" and a trailing comma, which leaves an empty last part.
        // Twelve digits cannot overflow int64_t.
        if (part.empty() || part.size() > 12) return false;
        int64_t v = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        values->push_back(v);
        if (comma == text.size()) return true;
        pos = comma + 1;
    }
}

}  // namespace

bool ParseRawFrameOptions(const RawFrameText& text, RawFrameOptions* out, std::string* error) {
    *out = RawFrameOptions();
    // Leaving out --format is valid and succeeds with the defaults, unless a size, stride, offset
    // or frame size was given that would otherwise be dropped silently.
    if (text.format.empty()) {
        if (!text.size.empty() || text.stride != 0) {
            *error = "--size and --stride apply to raw input: give --format too";
            return false;
        }
        if (!text.planeStrides.empty() || !text.planeOffsets.empty() || text.frameSize != 0) {
            *error =
                "--plane-strides, --plane-offsets and --frame-size apply to raw input: "
                "give --format too";
            return false;
        }
        return true;
    }
    out->given = true;
    if (!ParseFormatName(text.format, &out->format)) {
        *error = "unknown --format '" + text.format + "' (formats: " + RawFormatList() +
                 ", or GStreamer's or ffmpeg's names for them)";
        return false;
    }
    if (text.size.empty()) {
        *error = "--format needs --size WxH (for example --size 1920x1080)";
        return false;
    }
    // Size names are tried first; other text must be an unsigned WxH.
    if (!ParseSizeName(text.size, &out->width, &out->height) &&
        !ParsePair(text.size, false, &out->width, &out->height)) {
        *error = "--size needs WxH or a size name, for example 1920x1080 or hd1080, not '" +
                 text.size + "'";
        return false;
    }
    out->stride = text.stride;
    out->frameSize = text.frameSize;
    // Empty text must bypass ParseList, which would refuse it; the vector then stays empty,
    // meaning packed planes.
    if (!text.planeStrides.empty() && !ParseList(text.planeStrides, &out->planeStrides)) {
        *error =
            "--plane-strides needs byte counts separated by commas, for example "
            "1284,644,644, not '" +
            text.planeStrides + "'";
        return false;
    }
    if (!text.planeOffsets.empty() && !ParseList(text.planeOffsets, &out->planeOffsets)) {
        *error =
            "--plane-offsets needs byte counts separated by commas, for example "
            "0,924480,1156320, not '" +
            text.planeOffsets + "'";
        return false;
    }
    if (!text.layout.empty() && text.layout != "packed" && text.layout != "gstreamer") {
        *error = "--layout takes packed or gstreamer, not '" + text.layout + "'";
        return false;
    }
    out->gstreamerLayout = text.layout == "gstreamer";
    // A numeric option of 0 counts as not given, so an explicit zero stride does not conflict
    // here.
    if (out->gstreamerLayout && (text.stride != 0 || !text.planeStrides.empty() ||
                                 !text.planeOffsets.empty() || text.frameSize != 0)) {
        *error =
            "--layout gstreamer gives every stride and offset and the frame size: leave out "
            "--stride, --plane-strides, --plane-offsets and --frame-size";
        return false;
    }
    return true;
}

bool RawLayoutOf(const RawFrameOptions& raw, RawLayout* layout, std::string* error) {
    // The request comes from the format and size alone; the parser has already refused explicit
    // strides, offsets and frame size beside this layout.
    if (raw.gstreamerLayout)
        return MakeRawLayout(raw.format, raw.width, raw.height,
                             GstreamerLayout(raw.format, raw.width, raw.height), layout, error);
    // Zeros and empty vectors pass through as they are, since MakeRawLayout reads them as its
    // packed defaults.
    RawLayoutRequest request;
    request.lumaStride = raw.stride;
    request.strides = raw.planeStrides;
    request.offsets = raw.planeOffsets;
    request.frameSize = raw.frameSize;
    return MakeRawLayout(raw.format, raw.width, raw.height, request, layout, error);
}

}  // namespace VornTool
