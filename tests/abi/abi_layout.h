/* The layout of the public header as lines of the ABI description, worked
 * out by the compiler: once in C and once in C++. */
#ifndef VORN_TESTS_ABI_LAYOUT_H
#define VORN_TESTS_ABI_LAYOUT_H

#include <stddef.h>

#define VORN_ABI_LINE_SIZE 128

#ifdef __cplusplus
#include <string>
#include <vector>
extern "C" {
#endif

/* Writes up to `capacity` lines; returns how many it would write. */
size_t VornAbiLayoutC(char (*lines)[VORN_ABI_LINE_SIZE], size_t capacity);

#ifdef __cplusplus
}

std::vector<std::string> VornAbiLayoutCpp();
#endif

#endif /* VORN_TESTS_ABI_LAYOUT_H */
