// The header's layout as a C++ compiler sees it, records in namespace Vorn.
// Enumerations are described by their underlying type, as C sees them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include <vorn/swprocessalgo.h>

#include "abi_layout.h"

namespace {

using namespace Vorn;

// Resolved at compile time from the field's exact type. An enumeration recurses once with its
// underlying type, so one based on uint32_t gives u32. Types not listed here give "unknown".
template <typename T>
const char* Kind() {
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_enum_v<Plain>) {
        return Kind<std::underlying_type_t<Plain>>();
    } else if constexpr (std::is_same_v<Plain, int32_t>) {
        return "i32";
    } else if constexpr (std::is_same_v<Plain, uint32_t>) {
        return "u32";
    } else if constexpr (std::is_same_v<Plain, float>) {
        return "f32";
    } else if constexpr (std::is_same_v<Plain, void*>) {
        return "ptr";
    } else if constexpr (std::is_same_v<Plain, uint8_t*>) {
        return "u8ptr";
    } else if constexpr (std::is_array_v<Plain> &&
                         std::is_same_v<std::remove_extent_t<Plain>, uint8_t>) {
        // Only one array dimension is removed, so a nested byte array is "unknown". The length
        // shows in the field's size instead.
        return "bytes";
    } else if constexpr (std::is_same_v<Plain, SWProcImage>) {
        return "SWProcImage";
    } else {
        return "unknown";
    }
}

// snprintf cuts text beyond 127 characters and still terminates it, the same limit the C side has.
template <typename... Args>
std::string Line(const char* format, Args... args) {
    char text[VORN_ABI_LINE_SIZE];
    std::snprintf(text, sizeof(text), format, args...);
    return text;
}

}  // namespace

std::vector<std::string> VornAbiLayoutCpp() {
    std::vector<std::string> lines;
// These macros must be defined before abi_layout.def is included, since its entries expand through
// them into one push_back each.
#define VORN_ABI_RECORD(r) lines.push_back(Line("record %s %zu %zu", #r, sizeof(r), alignof(r)));
#define VORN_ABI_FIELD(r, f)                                                             \
    lines.push_back(Line("field %s %s %zu %zu %s", #r, #f, offsetof(r, f), sizeof(r::f), \
                         Kind<decltype(r::f)>()));
// The width is tested first, so a one-byte enumeration reads "not-32-bit" whatever its underlying
// type.
#define VORN_ABI_ENUM(e) \
    lines.push_back(Line("enum %s %s", #e, sizeof(e) == 4 ? Kind<e>() : "not-32-bit"));
#define VORN_ABI_CONSTANT(c) \
    lines.push_back(Line("constant %s %lld", #c, static_cast<long long>(c)));
#include "abi_layout.def"
    return lines;
}
