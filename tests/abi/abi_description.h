// The committed ABI description (abi/vornswprocessalgo.abi) and what the
// built library shows of it.
#ifndef VORN_TESTS_ABI_DESCRIPTION_H
#define VORN_TESTS_ABI_DESCRIPTION_H

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace VornAbi {

struct Symbol {
    std::string type;    // nm's type letter, e.g. T
    std::string sameAs;  // another symbol at the same address, or empty
};

struct Description {
    std::string soname;
    std::map<std::string, Symbol> symbols;
    // record/field/enum/constant lines, tokens joined by single blanks
    std::vector<std::string> layout;
    std::vector<std::string> errors;  // "line N: ..." for every malformed line
};

Description ParseDescription(std::istream& in);

struct DynamicSymbol {
    std::string type;
    std::string address;
};

// The defined dynamic symbols as `nm -D --defined-only` lists them; an empty
// map if the tool could not be run.
std::map<std::string, DynamicSymbol> DefinedDynamicSymbols(const std::string& nm,
                                                           const std::string& library);
// Every symbol name of a library's full symbol table (`nm`, local symbols
// included), or with `dynamicUndefined` the dynamic symbols it imports.
std::vector<std::string> SymbolNames(const std::string& nm, const std::string& library,
                                     bool dynamicUndefined);
// Output of a shell command, or empty if it could not be run or failed.
std::string CommandOutput(const std::string& command);
// `text` as one word of a shell command.
std::string ShellQuoted(const std::string& text);

// The DT_SONAME of a library as `readelf -d` shows it, or empty.
std::string Soname(const std::string& readelf, const std::string& library);

}  // namespace VornAbi

#endif  // VORN_TESTS_ABI_DESCRIPTION_H
