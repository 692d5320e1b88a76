# Cross build for 64-bit ARM Linux with Debian's aarch64-linux-gnu toolchain
# (package g++-aarch64-linux-gnu). Test programs run under user-mode QEMU
# (package qemu-user) through CTest's cross-compiling emulator, with the
# toolchain's runtime libraries as the emulated root.
#
# Extra places to find arm64 packages (such as a GoogleTest built for arm64)
# go in VORN_AARCH64_PREFIXES.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VORN_AARCH64_TRIPLE aarch64-linux-gnu)
set(VORN_AARCH64_SYSROOT /usr/${VORN_AARCH64_TRIPLE} CACHE PATH "Runtime root of the arm64 toolchain")

set(CMAKE_C_COMPILER ${VORN_AARCH64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VORN_AARCH64_TRIPLE}-g++)

# Headers, libraries and packages come from the target's roots only; build
# programs from the host.
set(CMAKE_FIND_ROOT_PATH ${VORN_AARCH64_SYSROOT} ${VORN_AARCH64_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Try-compiles see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORN_AARCH64_SYSROOT VORN_AARCH64_PREFIXES)

find_program(VORN_QEMU_AARCH64 qemu-aarch64)
if(VORN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORN_QEMU_AARCH64} -L ${VORN_AARCH64_SYSROOT})
endif()
