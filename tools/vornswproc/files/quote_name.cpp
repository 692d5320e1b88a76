// File names quoted for messages as coreutils quote them, and written as
// JSON strings in a reversible form.
#include "files/quote_name.h"

#include <cstdint>
#include <cstdio>

namespace VornTool {
namespace {

// The length of the valid UTF-8 sequence at text[at] of a printable
// character (no C1 control), or 0: a byte to escape.
size_t PrintableUtf8Length(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length;
    uint32_t code;
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xc0) != 0x80) return 0;
        code = code << 6 | (next & 0x3f);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
    if (code >= 0x80 && code <= 0x9f) return 0;
    return length;
}

// Characters that make a shell word need quotes, wherever they stand.
bool IsShellSpecial(char c) {
    switch (c) {
        case ' ':
        case '!':
        case '"':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case ';':
        case '<':
        case '=':
        case '>':
        case '?':
        case '[':
        case '\\':
        case '^':
        case '`':
        case '|': return true;
        default: return false;
    }
}

// Special only as the first character ('#', '~'), or alone ('{', '}').
bool IsSpecialAt(const std::string& name, size_t at) {
    const char c = name[at];
    if (c == '#' || c == '~') return at == 0;
    if (c == '{' || c == '}') return name.size() == 1;
    return IsShellSpecial(c);
}

// The escape of a byte inside $'...': a letter for the usual controls,
// else three octal digits.
std::string Escape(unsigned char byte) {
    switch (byte) {
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        case '\v': return "\\v";
        default: break;
    }
    char text[8];
    std::snprintf(text, sizeof text, "\\%03o", byte);
    return text;
}

}  // namespace

std::string QuoteName(const std::string& name) {
    bool quote = name.empty(), escapes = false, singleQuote = false, doubleQuotable = true;
    for (size_t at = 0; at < name.size();) {
        const size_t length = PrintableUtf8Length(name, at);
        if (length == 0) {
            quote = escapes = true;
            ++at;
            continue;
        }
        if (length == 1 && IsSpecialAt(name, at)) {
            quote = true;
            const char c = name[at];
            if (c == '\'')
                singleQuote = true;
            else if (c != ' ' && c != '#' && c != '~' && c != '{' && c != '}')
                doubleQuotable = false;
        }
        at += length;
    }
    if (!quote) return name;
    // "it's": a single quote among characters that mean nothing inside
    // double quotes.
    if (singleQuote && doubleQuotable && !escapes) return "\"" + name + "\"";
    std::string out = "'";
    bool inEscape = false;  // inside a $'...' piece
    for (size_t at = 0; at < name.size();) {
        const size_t length = PrintableUtf8Length(name, at);
        if (length == 0) {
            if (!inEscape) out += "'$'";
            inEscape = true;
            out += Escape(static_cast<unsigned char>(name[at]));
            ++at;
            continue;
        }
        if (name[at] == '\'') {
            out += "'\\''";
            inEscape = false;
        } else {
            if (inEscape) out += "''";
            inEscape = false;
            out.append(name, at, length);
        }
        at += length;
    }
    return out + "'";
}

std::string JsonString(const std::string& bytes) {
    std::string out = "\"";
    char escaped[8];
    for (size_t at = 0; at < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++at;
        } else if (c < 0x20) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++at;
        } else if (c < 0x80) {
            out += char(c);
            ++at;
        } else if (const size_t length = PrintableUtf8Length(bytes, at)) {
            out.append(bytes, at, length);
            at += length;
        } else if (c == 0xc2 && at + 1 < bytes.size() &&
                   static_cast<unsigned char>(bytes[at + 1]) >= 0x80 &&
                   static_cast<unsigned char>(bytes[at + 1]) <= 0x9f) {
            // A C1 control is valid UTF-8: kept, as \u escape.
            std::snprintf(escaped, sizeof escaped, "\\u%04x",
                          static_cast<unsigned char>(bytes[at + 1]));
            out += escaped;
            at += 2;
        } else {
            std::snprintf(escaped, sizeof escaped, "\\udc%02x", c);
            out += escaped;
            ++at;
        }
    }
    return out + "\"";
}

}  // namespace VornTool
