// How the tool shows a file name in a message or on stdout, and in JSON:
// one quoting for every name, so that no name can pass for another line or
// another word, and one reversible JSON form for names that are not UTF-8.
#ifndef VORNSWPROC_QUOTE_NAME_H
#define VORNSWPROC_QUOTE_NAME_H

#include <string>

namespace VornTool {

// The name as `ls` and coreutils' messages show it (their shell-escape
// style, in a UTF-8 locale): as it is when it holds only characters that
// are safe in a shell word; else in single quotes ('a b'), or in double
// quotes when its only special character is a single quote ("it's"); a
// control character, DEL or a byte that is not part of valid UTF-8 is
// written as $'\n', $'\t', $'\033', $'\377' between the quoted pieces
// ('x'$'\n''y'). Pasted into a shell, the quoted form is the name again.
std::string QuoteName(const std::string& name);

// A JSON string literal (quotes included) that holds `bytes`: valid UTF-8
// as it is, with '"', '\\' and the control characters escaped; each byte
// that is not part of valid UTF-8 as the lone surrogate \udc80..\udcff
// (byte 0x80..0xff), the form Python's os.fsdecode gives such bytes, so
// that os.fsencode(value) gives the bytes back. The result is valid UTF-8
// whatever the bytes (the stray ones become ASCII escapes).
std::string JsonString(const std::string& bytes);

}  // namespace VornTool

#endif  // VORNSWPROC_QUOTE_NAME_H
