/*
 * Turns the text a user gives for a frame format or a frame size into a RawFormat or a width and
 * height, by linear search of constant tables. Formats go to ParseRawFormat first, and the ffmpeg
 * table is searched only when that finds nothing; the list of accepted names is put together from
 * the same two sources. The lookups compare whole names in lower case, report a miss by returning
 * false without a message, and write their outputs only on a match.
 */
#include "formats/frame_names.h"

#include <algorithm>
#include <cctype>

namespace VornTool {
namespace {

std::string Lower(std::string text) {
    // The cast matters: std::tolower is undefined for a negative value other than EOF, which a
    // plain char holds for bytes above 127 where char is signed.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ffmpeg's pixel formats whose bytes are laid out as one of the tool's
// formats. The yuvj ones are the same planes at full range: the codes are
// mapped as stored either way. ffmpeg has no name for yv12 or nv61.
const struct {
    // Must be lower case: only the user's text is folded before the comparison.
    const char* name;
    RawFormat format;
} kFfmpegFormats[] = {
    {"gray", RawFormat::Y8},       {"yuv420p", RawFormat::I420},  {"yuvj420p", RawFormat::I420},
    {"yuv422p", RawFormat::I422},  {"yuvj422p", RawFormat::I422}, {"yuv444p", RawFormat::I444},
    {"yuvj444p", RawFormat::I444},
};

// ffmpeg's size names, as its documentation lists them.
const struct {
    const char* name;
    int32_t width, height;
} kSizeNames[] = {
    {"ntsc", 720, 480},      {"pal", 720, 576},       {"qntsc", 352, 240},
    {"qpal", 352, 288},      {"sntsc", 640, 480},     {"spal", 768, 576},
    {"film", 352, 240},      {"ntsc-film", 352, 240}, {"sqcif", 128, 96},
    {"qcif", 176, 144},      {"cif", 352, 288},       {"4cif", 704, 576},
    {"16cif", 1408, 1152},   {"qqvga", 160, 120},     {"qvga", 320, 240},
    {"vga", 640, 480},       {"svga", 800, 600},      {"xga", 1024, 768},
    {"uxga", 1600, 1200},    {"qxga", 2048, 1536},    {"sxga", 1280, 1024},
    {"qsxga", 2560, 2048},   {"hsxga", 5120, 4096},   {"wvga", 852, 480},
    {"wxga", 1366, 768},     {"wsxga", 1600, 1024},   {"wuxga", 1920, 1200},
    {"woxga", 2560, 1600},   {"wqsxga", 3200, 2048},  {"wquxga", 3840, 2400},
    {"whsxga", 6400, 4096},  {"whuxga", 7680, 4800},  {"cga", 320, 200},
    {"ega", 640, 350},       {"hd480", 852, 480},     {"hd720", 1280, 720},
    {"hd1080", 1920, 1080},  {"2k", 2048, 1080},      {"2kflat", 1998, 1080},
    {"2kscope", 2048, 858},  {"4k", 4096, 2160},      {"4kflat", 3996, 2160},
    {"4kscope", 4096, 1716}, {"nhd", 640, 360},       {"hqvga", 240, 160},
    {"wqvga", 400, 240},     {"fwqvga", 432, 240},    {"hvga", 480, 320},
    {"qhd", 960, 540},       {"2kdci", 2048, 1080},   {"4kdci", 4096, 2160},
    {"uhd2160", 3840, 2160}, {"uhd4320", 7680, 4320},
};

}  // namespace

bool ParseFormatName(const std::string& name, RawFormat* out) {
    // nv12 and nv21, spelled the same in ffmpeg, are found here, so the table below does without
    // them.
    if (ParseRawFormat(name, out)) return true;
    const std::string lower = Lower(name);
    for (const auto& entry : kFfmpegFormats) {
        if (lower == entry.name) {
            *out = entry.format;
            return true;
        }
    }
    return false;
}

std::vector<std::string> FormatNames() {
    std::vector<std::string> names = RawFormatNames();
    // The comparison is by text, so a spelling already listed is not added twice; "gray" differs
    // from "gray8" and both stay.
    for (const auto& entry : kFfmpegFormats)
        if (std::find(names.begin(), names.end(), entry.name) == names.end())
            names.push_back(entry.name);
    return names;
}

bool ParseSizeName(const std::string& name, int32_t* width, int32_t* height) {
    const std::string lower = Lower(name);
    // Names may share a size (cif and qpal are both 352x288), but each name must stand once, as
    // the first match wins.
    for (const auto& entry : kSizeNames) {
        if (lower == entry.name) {
            *width = entry.width;
            *height = entry.height;
            return true;
        }
    }
    return false;
}

}  // namespace VornTool

#include "formats/raw_layout.h"
