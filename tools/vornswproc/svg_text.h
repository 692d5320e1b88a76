// Text for SVG documents: the one escaping rule every SVG writer of the tool
// needs, so that names from the command line cannot break the markup.
#ifndef VORNSWPROC_SVG_TEXT_H
#define VORNSWPROC_SVG_TEXT_H

#include <string>

namespace VornTool {

// Escapes the characters XML gives a meaning in text and attribute values.
inline std::string XmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace VornTool

#endif  // VORNSWPROC_SVG_TEXT_H
