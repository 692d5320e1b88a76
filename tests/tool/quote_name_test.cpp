// How names are quoted in messages and written in JSON: every quoted form,
// pasted into bash, is the name again; every JSON form reads back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/quote_name.h"

namespace {

// Shared by both tests: `name` holds raw bytes and `quoted` the exact text expected for them, a
// shell word in the first test and a JSON string, outer quotes included, in the second.
struct QuoteCase {
    std::string name;
    std::string quoted;
};

// What bash makes of `word`: printf '%s' WORD.
std::string ThroughBash(const std::string& word) {
    std::string escaped;
    // A single quote cannot stand inside a single-quoted word, so each one closes the word, adds
    // an escaped quote and opens it again: it's becomes it'\''s.
    for (char c : word) escaped += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // Two shells read this. The one popen starts joins the two adjacent quoted pieces into a
    // single argument, and bash then parses `printf %s WORD` with the word just as QuoteName wrote
    // it. Bash is named because $'\n' is not understood by every sh.
    const std::string cmd = "bash -c 'printf %s '" + std::string("'") + escaped + "'";
    std::FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return "(bash did not start)";
    std::string out;
    char buffer[256];
    // Appending by count keeps every byte, and printf %s adds no newline, so a name that ends in
    // one compares exactly.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

TEST(QuoteName, AsCoreutilsQuoteItAndReversibleInTheShell) {
    const QuoteCase cases[] = {
        {"out.pgm", "out.pgm"},
        {"/tmp/a-b_c,d+e%f:g@h]", "/tmp/a-b_c,d+e%f:g@h]"},
        {"", "''"},
        {"a b", "'a b'"},
        {"*.pgm", "'*.pgm'"},
        {"a$b", "'a$b'"},
        {"a=b", "'a=b'"},
        {"~user", "'~user'"},
        {"a~b#c", "a~b#c"},
        {"#x", "'#x'"},
        {"{", "'{'"},
        {"a{b}", "a{b}"},
        {"it's", "\"it's\""},
        {"it's $x", "'it'\\''s $x'"},
        {"x\ny", "'x'$'\\n''y'"},
        {"x\n", "'x'$'\\n'"},
        {"\nx", "''$'\\n''x'"},
        {"a\t\rb", "'a'$'\\t\\r''b'"},
        {"\x1b[31mred", "''$'\\033''[31mred'"},
        {"del\x7f", "'del'$'\\177'"},
        {"caf\xc3\xa9.pgm", "caf\xc3\xa9.pgm"},
        {"\xff\xfe.pgm", "''$'\\377\\376''.pgm'"},
        {"c1\xc2\x85", "'c1'$'\\302\\205'"},
        {"short\xc3", "'short'$'\\303'"},
        {"x\n'", "'x'$'\\n'\\'''"},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(VornTool::QuoteName(c.name), c.quoted) << c.quoted;
        // The table fixes the spelling; this checks that the spelling also means the same name to
        // bash.
        EXPECT_EQ(ThroughBash(VornTool::QuoteName(c.name)), c.name) << c.quoted;
    }
}

TEST(JsonString, EscapesControlsAndWritesStrayBytesAsLoneSurrogates) {
    const QuoteCase cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\x01\x1f", "\"\\u000a\\u0001\\u001f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"\xc2\x85", "\"\\u0085\""},
        {"\xff\xfe", "\"\\udcff\\udcfe\""},
        {"\xc3", "\"\\udcc3\""},
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},             // overlong '/'
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},  // an encoded surrogate
    };
    for (const QuoteCase& c : cases) EXPECT_EQ(VornTool::JsonString(c.name), c.quoted);
}

}  // namespace
