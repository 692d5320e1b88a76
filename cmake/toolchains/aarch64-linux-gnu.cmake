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

# Libraries unpacked into an extra prefix (such as libpng) are found by the
# emulated loader through LD_LIBRARY_PATH: their own dependencies (libpng's
# zlib) are not covered by the RUNPATH of the programs that use them.
set(_vorn_library_path)
foreach(_vorn_prefix IN LISTS VORN_AARCH64_PREFIXES)
  if(EXISTS ${_vorn_prefix}/usr/lib/${VORN_AARCH64_TRIPLE})
    list(APPEND _vorn_library_path ${_vorn_prefix}/usr/lib/${VORN_AARCH64_TRIPLE})
  endif()
endforeach()
string(JOIN ":" _vorn_library_path ${_vorn_library_path})
# The linker finds those dependencies there too (libcairo's libX11 and
# xcb), without writing the folders into any RUNPATH: the build tree's
# RUNPATHs are the installed ones.
if(_vorn_library_path)
  foreach(_vorn_kind IN ITEMS EXE SHARED MODULE)
    set(CMAKE_${_vorn_kind}_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_vorn_library_path}")
  endforeach()
endif()

# The target's dynamic loader: run under the emulator with --list, it shows
# what a library loads, where the build machine's ldd cannot.
set(VORN_CROSS_LOADER ${VORN_AARCH64_SYSROOT}/lib/ld-linux-aarch64.so.1)

find_program(VORN_QEMU_AARCH64 qemu-aarch64)
if(VORN_QEMU_AARCH64)
  # -cpu max: every feature qemu implements, PAC and BTI among them, so the
  # return signing of the hardened code runs for real.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORN_QEMU_AARCH64} -cpu max -L ${VORN_AARCH64_SYSROOT})
  if(_vorn_library_path)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LD_LIBRARY_PATH=${_vorn_library_path})
  endif()
  # Tests whose families of cases take long walk every 4th case here.
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E VORN_TEST_FAMILY_STRIDE=4)
endif()
