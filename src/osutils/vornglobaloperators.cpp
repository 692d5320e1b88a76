// Replacement global allocation operators exported for the library's
// clients: zero-filled blocks at 8-byte alignment, null instead of an
// exception on exhaustion, null for a size of 0.
//
// The bodies are plain functions and the four operators are aliases of them:
// one implementation serves both new forms and one both delete forms, and no
// code is compiled as an operator that the language assumes never returns
// null.
#include <stddef.h>
#include <string.h>

#include <new>

#include "vornosutils.h"

extern "C" {

__attribute__((used)) void* VornGlobalNew(size_t size) {
    if (size == 0) return nullptr;
    void* block = Vorn::OsUtils::MallocAligned(size, 0);
    if (block == nullptr) return nullptr;
    memset(block, 0, size);
    return block;
}

__attribute__((used)) void VornGlobalDelete(void* block) noexcept {
    if (block != nullptr) Vorn::OsUtils::FreeAligned(block);
}

}  // extern "C"

// Only the unsized delete forms are part of the interface; callers' sized
// deletes reach them through the standard library's forwarding.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wsized-deallocation"
#endif

#define VORN_EXPORT_ALIAS(target) __attribute__((alias(#target), visibility("default")))

void* operator new(size_t size) VORN_EXPORT_ALIAS(VornGlobalNew);
void* operator new[](size_t size) VORN_EXPORT_ALIAS(VornGlobalNew);
void operator delete(void* block) noexcept VORN_EXPORT_ALIAS(VornGlobalDelete);
void operator delete[](void* block) noexcept VORN_EXPORT_ALIAS(VornGlobalDelete);
