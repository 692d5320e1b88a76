/*
 * Turns blueprint text into modules with nested property values and answers lookups in them. Parse
 * runs a one-pass recursive-descent reader: ParseFile takes a type name and a brace map per
 * module, and AnyValue picks a reader by the first character, going back into the map and list
 * readers for nesting. The readers share one position and one error string; once the error is set,
 * their loops stop and the result carries no modules. Callers should look at File::error before
 * they take a null from FindModule as absence.
 */
#include "blueprint.h"

#include <cctype>

namespace VornBp {
namespace {

class Parser {
public:
    // Only a reference to the text is kept, so the string must outlive the parser; Parse meets
    // this by using the parser within one expression.
    explicit Parser(const std::string& text) : text_(text) {}

    File ParseFile() {
        File file;
        for (SkipBlank(); ok() && pos_ < text_.size(); SkipBlank()) {
            Module module;
            module.type = Identifier();
            SkipBlank();
            if (ok() && Peek() != '{') Fail("expected '{' after module type '" + module.type + "'");
            if (ok()) module.properties = MapValue(':');
            if (ok()) file.modules.push_back(std::move(module));
        }
        // A fault anywhere also drops the modules read before it, so a caller gets the full list
        // or an error, not a partial list.
        if (!ok()) file.modules.clear();
        file.error = error_;
        return file;
    }

private:
    bool ok() const { return error_.empty(); }
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void Fail(const std::string& what) {
        // The first fault is kept, because later ones may be mere consequences of it.
        if (!ok()) return;
        int line = 1;
        for (size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
        error_ = "line " + std::to_string(line) + ": " + what;
    }

    void SkipBlank() {
        while (pos_ < text_.size()) {
            if (std::isspace(static_cast<unsigned char>(text_[pos_]))) {
                ++pos_;
            } else if (text_.compare(pos_, 2, "//") == 0) {
                pos_ = text_.find('\n', pos_);
                if (pos_ == std::string::npos) pos_ = text_.size();
            } else if (text_.compare(pos_, 2, "/*") == 0) {
                const size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string::npos) return Fail("unterminated comment");
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    std::string Identifier() {
        const size_t start = pos_;
        while (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '_') ++pos_;
        if (start == pos_) Fail(std::string("expected a name, found '") + Peek() + "'");
        return text_.substr(start, pos_ - start);
    }

    // `{ key<sep> value, ... }`; modules and maps both use ':'.
    Value MapValue(char separator) {
        Value map;
        map.kind = Value::Map;
        ++pos_;  // '{'
        for (SkipBlank(); ok() && Peek() != '}'; SkipBlank()) {
            std::string key = Identifier();
            SkipBlank();
            if (ok() && Peek() != separator) Fail("expected ':' after '" + key + "'");
            ++pos_;
            SkipBlank();
            Value value = AnyValue();
            if (!ok()) break;
            map.fields.emplace_back(std::move(key), std::move(value));
            SkipBlank();
            // After a comma the loop tests for '}' again, which is what lets a trailing comma
            // through; two commas in a row fail in Identifier.
            if (Peek() == ',') {
                ++pos_;
            } else if (Peek() != '}') {
                Fail("expected ',' or '}'");
            }
        }
        if (ok()) ++pos_;  // '}'
        return map;
    }

    Value ListValue() {
        Value list;
        list.kind = Value::List;
        ++pos_;  // '['
        for (SkipBlank(); ok() && Peek() != ']'; SkipBlank()) {
            list.items.push_back(AnyValue());
            SkipBlank();
            if (Peek() == ',') {
                ++pos_;
            } else if (Peek() != ']') {
                Fail("expected ',' or ']'");
            }
        }
        if (ok()) ++pos_;  // ']'
        return list;
    }

    Value StringValue() {
        Value value;
        ++pos_;  // '"'
        while (ok() && Peek() != '"') {
            if (pos_ >= text_.size() || Peek() == '\n') return Fail("unterminated string"), value;
            // The backslash is dropped and the next character is copied as it stands, so an
            // escaped quote does not end the string.
            if (Peek() == '\\') ++pos_;
            value.text += text_[pos_++];
        }
        ++pos_;  // '"'
        return value;
    }

    Value AnyValue() {
        Value value;
        const char c = Peek();
        if (c == '"') {
            value = StringValue();
        } else if (c == '[') {
            value = ListValue();
        } else if (c == '{') {
            value = MapValue(':');
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            // The number stays as text with its sign, so no range limit applies here.
            value.kind = Value::Integer;
            const size_t start = pos_++;
            while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
            value.text = text_.substr(start, pos_ - start);
        } else {
            const std::string word = Identifier();
            if (ok() && word != "true" && word != "false")
                Fail("unsupported value '" + word + "' (variables are not read)");
            value.kind = Value::Bool;
            value.text = word;
        }
        SkipBlank();
        // Without this test a '+' would still fail in the list or map reader, but with a less
        // helpful message about a missing comma.
        if (ok() && Peek() == '+') Fail("unsupported '+' (concatenation is not read)");
        return value;
    }

    const std::string& text_;
    size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// Walks one key per step: "arch.arm64" looks up arch, then arm64 inside it. A missing key, an
// empty key or a step into something that is not a map gives null. The pointer refers into this
// value and lasts only as long as it does.
const Value* Value::Find(const std::string& path) const {
    const Value* at = this;
    size_t start = 0;
    while (at != nullptr && start <= path.size()) {
        const size_t dot = path.find('.', start);
        const std::string key = path.substr(start, dot == std::string::npos ? dot : dot - start);
        const Value* next = nullptr;
        if (at->kind == Map)
            for (const auto& [name, value] : at->fields)
                if (name == key) next = &value;
        at = next;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return at;
}

std::vector<std::string> Value::Strings(const std::string& path) const {
    std::vector<std::string> out;
    const Value* list = Find(path);
    if (list != nullptr && list->kind == List)
        for (const Value& item : list->items) out.push_back(item.text);
    return out;
}

// Returns the first module whose name is a string equal to the argument; the pointer refers into
// modules and is invalid once that vector changes.
const Module* File::FindModule(const std::string& name) const {
    for (const Module& module : modules) {
        const Value* value = module.properties.Find("name");
        if (value != nullptr && value->kind == Value::String && value->text == name) return &module;
    }
    return nullptr;
}

File Parse(const std::string& text) {
    return Parser(text).ParseFile();
}

}  // namespace VornBp
