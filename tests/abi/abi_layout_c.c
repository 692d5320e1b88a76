/* The header's layout as a C compiler sees it. Kinds come from the type of a
 * pointer to each field, so an array is told from a pointer of the same size
 * and a float from an integer. */
#include "abi_layout.h"

#include <stdint.h>
#include <stdio.h>

#include <vorn/swprocessalgo.h>

#define VORN_C_KIND(record, field) \
    _Generic(&((record*)0)->field,                                                  \
        int32_t*: "i32", uint32_t*: "u32", float*: "f32", void**: "ptr",            \
        uint8_t**: "u8ptr", SWProcImage*: "SWProcImage",                            \
        uint8_t(*)[4]: "bytes", uint8_t(*)[8]: "bytes", uint8_t(*)[16]: "bytes",    \
        uint8_t(*)[52]: "bytes", default: "unknown")

#define VORN_C_ENUM_KIND(type) \
    _Generic((type)0, int32_t : "i32", uint32_t : "u32", default : "unknown")

size_t VornAbiLayoutC(char (*lines)[VORN_ABI_LINE_SIZE], size_t capacity) {
    size_t count = 0;
#define VORN_ABI_EMIT(...)                                                             \
    do {                                                                               \
        if (count < capacity) snprintf(lines[count], VORN_ABI_LINE_SIZE, __VA_ARGS__); \
        ++count;                                                                       \
    } while (0)
#define VORN_ABI_RECORD(r) VORN_ABI_EMIT("record %s %zu %zu", #r, sizeof(r), (size_t) _Alignof(r));
#define VORN_ABI_FIELD(r, f)                                                            \
    VORN_ABI_EMIT("field %s %s %zu %zu %s", #r, #f, offsetof(r, f), sizeof(((r*)0)->f), \
                  VORN_C_KIND(r, f));
#define VORN_ABI_ENUM(e) \
    VORN_ABI_EMIT("enum %s %s", #e, sizeof(e) == 4 ? VORN_C_ENUM_KIND(e) : "not-32-bit");
#define VORN_ABI_CONSTANT(c) VORN_ABI_EMIT("constant %s %lld", #c, (long long)(c));
#include "abi_layout.def"
    return count;
}
