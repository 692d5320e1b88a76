// Text for HTML and XML documents: the one escaping rule the report page
// needs, so that names from the command line cannot break the markup.
#ifndef VORNSWPROC_MARKUP_TEXT_H
#define VORNSWPROC_MARKUP_TEXT_H

#include <string>

namespace VornTool {

// Escapes the characters HTML and XML give a meaning in text and in
// double-quoted attribute values.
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

#endif  // VORNSWPROC_MARKUP_TEXT_H
