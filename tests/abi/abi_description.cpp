/*
 * Reads the expected library boundary from a text description and gathers the actual one by
 * running nm and readelf through the shell. Both sides go through the same whitespace tokenizer,
 * so column alignment in the description or in nm's output has no effect. Parsing collects errors
 * and carries on, while the tool readers return empty results when their command fails, so callers
 * need to check for both.
 */
#include "abi_description.h"

#include <stdio.h>

#include <set>
#include <sstream>

namespace VornAbi {
namespace {

// Everything from the first '#' is dropped. Without one, find returns npos and substr keeps the
// whole line. Blank and comment-only lines therefore give no tokens.
std::vector<std::string> Tokens(const std::string& line) {
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> tokens;
    for (std::string token; in >> token;) tokens.push_back(token);
    return tokens;
}

std::string Join(const std::vector<std::string>& tokens) {
    std::string out;
    for (const std::string& token : tokens) out += (out.empty() ? "" : " ") + token;
    return out;
}

}  // namespace

std::string CommandOutput(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) out.append(chunk, n);
    // A non-zero exit discards output already read, so a tool that fails midway cannot pass off a
    // partial listing as complete.
    return pclose(pipe) == 0 ? out : std::string();
}

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it closes
// the string, adds an escaped quote and reopens it. For example, it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

Description ParseDescription(std::istream& in) {
    // Token count of each kind of line (symbol: 3, or 5 with same-as).
    static const std::map<std::string, size_t> kTokens = {
        {"soname", 2}, {"symbol", 3}, {"record", 4}, {"field", 6}, {"enum", 3}, {"constant", 3}};
    Description description;
    std::set<std::string> seen;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::vector<std::string> tokens = Tokens(line);
        if (tokens.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        const auto expected = kTokens.find(tokens[0]);
        if (expected == kTokens.end()) {
            description.errors.push_back(where + "unknown entry '" + tokens[0] + "'");
            continue;
        }
        // The table holds only the short symbol form, so the five-token form is accepted here, and
        // only with same-as as its fourth token.
        const bool sameAs = tokens[0] == "symbol" && tokens.size() == 5 && tokens[3] == "same-as";
        if (tokens.size() != expected->second && !sameAs) {
            description.errors.push_back(where + "malformed '" + tokens[0] + "' entry");
            continue;
        }
        // The key is the rejoined tokens, so two lines that differ only in spacing or a trailing
        // comment count as duplicates.
        if (!seen.insert(Join(tokens)).second) {
            description.errors.push_back(where + "duplicate entry");
            continue;
        }
        if (tokens[0] == "soname") {
            description.soname = tokens[1];
        } else if (tokens[0] == "symbol") {
            description.symbols[tokens[1]] = Symbol{tokens[2], sameAs ? tokens[4] : ""};
        } else {
            description.layout.push_back(Join(tokens));
        }
    }
    return description;
}

std::map<std::string, DynamicSymbol> DefinedDynamicSymbols(const std::string& nm,
                                                           const std::string& library) {
    std::map<std::string, DynamicSymbol> symbols;
    std::istringstream out(
        CommandOutput(ShellQuoted(nm) + " -D --defined-only " + ShellQuoted(library)));
    for (std::string line; std::getline(out, line);) {
        const std::vector<std::string> tokens = Tokens(line);
        // A defined symbol prints as address, type and name; lines with any other token count are
        // ignored.
        if (tokens.size() == 3) symbols[tokens[2]] = DynamicSymbol{tokens[1], tokens[0]};
    }
    return symbols;
}

std::vector<std::string> SymbolNames(const std::string& nm, const std::string& library,
                                     bool dynamicUndefined) {
    std::vector<std::string> names;
    const std::string options = dynamicUndefined ? " -D --undefined-only " : " ";
    std::istringstream out(CommandOutput(ShellQuoted(nm) + options + ShellQuoted(library)));
    for (std::string line; std::getline(out, line);) {
        const std::vector<std::string> tokens = Tokens(line);
        // Undefined symbols have no address column, so the name is taken from the end rather than
        // from a fixed position.
        if (!tokens.empty()) names.push_back(tokens.back());
    }
    return names;
}

std::string Soname(const std::string& readelf, const std::string& library) {
    std::istringstream out(CommandOutput(ShellQuoted(readelf) + " -d " + ShellQuoted(library)));
    for (std::string line; std::getline(out, line);) {
        if (line.find("(SONAME)") == std::string::npos) continue;
        // The name stands between brackets: a line ending in [libx.so] yields libx.so.
        const size_t open = line.find('[');
        const size_t close = line.rfind(']');
        if (open != std::string::npos && close > open)
            return line.substr(open + 1, close - open - 1);
    }
    return {};
}

}  // namespace VornAbi
