// Marks the bytes between width and stride of each row as unaddressable in
// an AddressSanitizer build, so that any access to them is reported. Without
// ASan every call does nothing and Active() is false.
#ifndef VORN_TESTS_ASAN_POISON_H
#define VORN_TESTS_ASAN_POISON_H

#include <stdint.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VORN_TEST_ASAN 1
#endif

#ifdef VORN_TEST_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace VornTest {

constexpr bool kAsanActive =
#ifdef VORN_TEST_ASAN
    true;
#else
    false;
#endif

// Gaps exist only for a positive stride above the width.
inline bool HasGaps(int32_t width, int32_t height, int32_t stride) {
    return width >= 1 && height >= 1 && stride > width;
}

// The last row's gap lies past the last pixel and need not be allocated: it
// is poisoned only when `lastRowGap` says the caller owns it.
inline void PoisonGaps(uint8_t* buffer, int32_t width, int32_t height, int32_t stride,
                       bool lastRowGap) {
    if (!HasGaps(width, height, stride)) return;
    const int64_t rows = lastRowGap ? height : height - 1;
    for (int64_t r = 0; r < rows; ++r) {
        uint8_t* gap = buffer + r * stride + width;
        ASAN_POISON_MEMORY_REGION(gap, static_cast<size_t>(stride - width));
    }
}

inline void UnpoisonGaps(uint8_t* buffer, int32_t width, int32_t height, int32_t stride,
                         bool lastRowGap) {
    if (!HasGaps(width, height, stride)) return;
    const int64_t rows = lastRowGap ? height : height - 1;
    for (int64_t r = 0; r < rows; ++r) {
        uint8_t* gap = buffer + r * stride + width;
        ASAN_UNPOISON_MEMORY_REGION(gap, static_cast<size_t>(stride - width));
    }
}

// True when `address` is unaddressable (always false without ASan).
inline bool IsPoisoned(const uint8_t* address) {
#ifdef VORN_TEST_ASAN
    return __asan_address_is_poisoned(address) != 0;
#else
    (void)address;
    return false;
#endif
}

}  // namespace VornTest

#endif  // VORN_TESTS_ASAN_POISON_H
