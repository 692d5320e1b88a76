// VORN_SANITIZER_BUILD is defined when this translation unit is built with
// AddressSanitizer or ThreadSanitizer. Their runtimes bring operator new,
// constructors and type information of their own, so checks of the shipped
// file's allocator and contents do not apply there.
#ifndef VORN_TESTS_SANITIZER_BUILD_H
#define VORN_TESTS_SANITIZER_BUILD_H

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORN_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VORN_SANITIZER_BUILD 1
#endif
#endif

#endif  // VORN_TESTS_SANITIZER_BUILD_H
