// A reader for the subset of the Blueprint format that Android.bp uses here:
// modules `type { name: value, ... }` whose values are strings, booleans,
// integers, lists and nested maps, with // and /* */ comments and trailing
// commas. Variables, `+` and selects are rejected, not skipped, so that a
// property the reader cannot see is never taken as absent.
#ifndef VORN_TESTS_ABI_BLUEPRINT_H
#define VORN_TESTS_ABI_BLUEPRINT_H

#include <string>
#include <utility>
#include <vector>

namespace VornBp {

struct Value {
    enum Kind { String, Bool, Integer, List, Map } kind = String;
    std::string text;                                   // String, Bool, Integer
    std::vector<Value> items;                           // List
    std::vector<std::pair<std::string, Value>> fields;  // Map, in file order

    // The value at a dotted path of map keys ("arch.arm64.srcs"), or null.
    const Value* Find(const std::string& path) const;
    // The strings of a list at `path`; empty if there is none.
    std::vector<std::string> Strings(const std::string& path) const;
};

struct Module {
    std::string type;
    Value properties;  // a Map
};

struct File {
    std::vector<Module> modules;
    std::string error;  // "line N: ..." at the first fault, else empty

    const Module* FindModule(const std::string& name) const;
};

File Parse(const std::string& text);

}  // namespace VornBp

#endif  // VORN_TESTS_ABI_BLUEPRINT_H
