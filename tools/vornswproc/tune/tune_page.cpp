/*
 * Builds the tuning page as one string by filling four places in an HTML template. PageData first
 * writes the names, settings and frames as JSON, each frame encoded as PNG and then as base64.
 * BuildTunePage then copies the template once from front to back, putting the style sheet, that
 * JSON, the module and the script at their marks. The embedded assets go in as they stand; only
 * the texts handed in by the caller pass through JsonString.
 */
#include "tune_page.h"

#include <cstdio>
#include <cstring>

#include "tune_assets.h"

namespace VornTool {
namespace {

std::string Text(const Asset& asset) {
    return std::string(reinterpret_cast<const char*>(asset.bytes), asset.size);
}

std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // The bound is `i + 2 < size` because `size - 2` is unsigned and would wrap for inputs shorter
    // than two bytes. `v` holds 24 bits, so `v >> 18` is at most 63 and needs no mask.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One or two bytes left over still give four characters: the single byte 0x4D makes v =
    // 0x4D0000, digits 19 and 16, hence "TQ==".
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t v = uint32_t(bytes[i]) << 16 | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += two ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A JSON string that is safe inside a <script> element: besides quotes,
// backslashes and control characters, <, > and & are escaped, so no text of
// the input's name can close the element.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // As unsigned char, bytes from 0x80 up do not compare below 0x20 even where char is
        // signed, so UTF-8 text passes through unescaped.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&' || u == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonBool(bool value) {
    return value ? "true" : "false";
}

// `json` is assigned only after the last frame is encoded, so a failure leaves it untouched.
bool PageData(const TuneFrames& frames, const TunePageFacts& facts, std::string* json,
              std::string* error) {
    std::string out = "{\"name\":" + JsonString(facts.name) +
                      ",\"facts\":" + JsonString(frames.facts) + ",\"inputWords\":[";
    for (size_t i = 0; i < facts.inputWords.size(); ++i)
        out += (i > 0 ? "," : "") + JsonString(facts.inputWords[i]);
    out += "],\"outputName\":" + JsonString(facts.outputName);
    out += ",\"settings\":{\"mode\":\"" + std::string(facts.fixed ? "fixed" : "adaptive") +
           "\",\"gamma\":" + JsonString(facts.gamma) + ",\"gain\":" + JsonString(facts.gain) +
           ",\"inPlace\":" + JsonBool(facts.inPlace) + "},\"frames\":[";
    for (size_t i = 0; i < frames.frames.size(); ++i) {
        std::vector<uint8_t> png;
        if (!EncodePng(frames.frames[i], &png, error)) return false;
        out += (i > 0 ? ",\"" : "\"") + Base64(png) + "\"";
    }
    *json = out + "]}";
    return true;
}

}  // namespace

// BuildTunePage does not ask this itself and would succeed with an empty module, so the check
// belongs to the caller.
bool TunePageAvailable() {
    return kTunePageModule.size > 0;
}

bool BuildTunePage(const TuneFrames& frames, const TunePageFacts& facts, std::string* html,
                   std::string* error) {
    std::string data;
    if (!PageData(frames, facts, &data, error)) return false;
    // The order must match the template's: the search only moves forward, so a mark that stands
    // ahead of the previous one is not found and the build fails.
    const std::pair<const char*, std::string> parts[] = {
        {"@VORN_TUNE_CSS@", Text(kTunePageCss)},
        {"@VORN_TUNE_DATA@", data},
        {"@VORN_TUNE_MODULE@", Text(kTunePageModule)},
        {"@VORN_TUNE_JS@", Text(kTunePageJs)},
    };
    // Each place is looked for in the template only, in order, so nothing
    // inserted (a file name, a frame) is ever taken for a place.
    const std::string page = Text(kTunePageHtml);
    html->clear();
    html->reserve(page.size() + data.size() + kTunePageModule.size + kTunePageJs.size +
                  kTunePageCss.size);
    size_t at = 0;
    for (const auto& part : parts) {
        const size_t place = page.find(part.first, at);
        // On this path `html` already holds the page up to the previous mark, so it is of use only
        // when the result is true.
        if (place == std::string::npos) {
            *error = std::string("the page template has no ") + part.first;
            return false;
        }
        html->append(page, at, place - at);
        html->append(part.second);
        at = place + std::strlen(part.first);
    }
    html->append(page, at, std::string::npos);
    return true;
}

}  // namespace VornTool
