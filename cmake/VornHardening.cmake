# Hardening of every binary the project builds (library, platform library,
# tool, GStreamer plugin, tests, benchmarks, fuzz targets): included from the
# top-level CMakeLists.txt before any target, so that the directory options
# below reach every target of every folder.
#
#   - full RELRO and immediate binding: the GOT is read-only once the loader
#     is done, and no symbol is resolved lazily on a first call;
#   - -fstack-protector-strong: a canary in every frame with an array or an
#     address-taken local (the tone table, the log line and trace text);
#   - -fstack-clash-protection: frames and allocas larger than a page probe
#     each page, so no stack growth jumps over the guard page;
#   - _FORTIFY_SOURCE=2 in optimised builds without a sanitizer: the checked
#     forms of memcpy, snprintf and friends where the object size is known;
#   - landing pads for indirect branches, which the kernels are reached by:
#     CET (-fcf-protection=full: endbr64 and shadow-stack marks) on x86-64,
#     BTI and PAC return signing (-mbranch-protection=standard) on arm64;
#   - arm64 segments aligned to 64 KiB, which loads on 4, 16 and 64 KiB pages.
#
# The linker marks an ELF file as IBT/SHSTK or BTI only when every object in
# it carries the mark. Debian's start files (crti.o, crtbeginS.o) do not, so
# the files built here stay unmarked; the code has its landing pads all the
# same (tests/abi checks them) and an Android tree, whose start files carry
# the marks, marks the same code. Forcing the marks (-z force-bti, -z ibt)
# would be wrong: the loader calls _init through a pointer and _init has no
# landing pad.
#
# The lists below are also what the Android.bp check reads (tests/abi):
# VORN_HARDENING_ANDROID_PLATFORM names the flags that Soong already passes
# to every vendor module, which Android.bp therefore does not repeat.

option(VORN_HARDENING "Build with the hardening flags (RELRO, BIND_NOW, stack protector, CET/BTI/PAC)" ON)

set(VORN_HARDENING_COMPILE_OPTIONS -fstack-protector-strong -fstack-clash-protection)
set(VORN_HARDENING_COMPILE_OPTIONS_X86_64 -fcf-protection=full)
set(VORN_HARDENING_COMPILE_OPTIONS_ARM64 -mbranch-protection=standard)
set(VORN_HARDENING_FORTIFY -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
set(VORN_HARDENING_LINK_OPTIONS -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
set(VORN_HARDENING_LINK_OPTIONS_ARM64 -Wl,-z,max-page-size=65536)
# What Soong's global flags give every module already, so Android.bp leaves
# it out: the stack protector, _FORTIFY_SOURCE (at the platform's own
# level), RELRO, immediate binding and the non-executable stack.
# -fstack-clash-protection, the landing pads of both architectures and the
# page alignment depend on the platform release and arch variant, or are not
# passed at all, so Android.bp states them itself.
set(VORN_HARDENING_ANDROID_PLATFORM
  -fstack-protector-strong ${VORN_HARDENING_FORTIFY}
  -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)

# Whether this is a build without a sanitizer. A sanitizer build keeps the
# stack protector, RELRO and the landing pads, but not _FORTIFY_SOURCE: the
# checked functions (__memcpy_chk ...) bypass the sanitizer's interceptors of
# the plain ones. The tests use the same answer: a sanitizer build runs
# neither under Valgrind nor under an emulator.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#error sanitizer build
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#error sanitizer build
#endif
#endif
int main() { return 0; }
]] VORN_BUILD_WITHOUT_SANITIZER)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(VORN_HARDENING_ARCH X86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(VORN_HARDENING_ARCH ARM64)
else()
  set(VORN_HARDENING_ARCH "")
endif()

if(VORN_HARDENING)
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)
  set(_vorn_compile ${VORN_HARDENING_COMPILE_OPTIONS})
  set(_vorn_link ${VORN_HARDENING_LINK_OPTIONS})
  if(VORN_HARDENING_ARCH)
    list(APPEND _vorn_compile ${VORN_HARDENING_COMPILE_OPTIONS_${VORN_HARDENING_ARCH}})
    list(APPEND _vorn_link ${VORN_HARDENING_LINK_OPTIONS_${VORN_HARDENING_ARCH}})
  endif()
  # Every flag is checked with the compiler and linker at hand (an older
  # compiler may lack one for an architecture); one they refuse is named,
  # not added.
  foreach(_vorn_flag IN LISTS _vorn_compile _vorn_link)
    string(MAKE_C_IDENTIFIER "VORN_HAS${_vorn_flag}" _vorn_var)
    if(_vorn_flag MATCHES "^-Wl,")
      check_linker_flag(CXX ${_vorn_flag} ${_vorn_var})
    else()
      check_cxx_compiler_flag(${_vorn_flag} ${_vorn_var})
    endif()
    if(NOT ${_vorn_var})
      message(WARNING "${CMAKE_CXX_COMPILER} does not take ${_vorn_flag}: built without it")
    elseif(_vorn_flag MATCHES "^-Wl,")
      add_link_options(${_vorn_flag})
    else()
      add_compile_options(${_vorn_flag})
    endif()
  endforeach()
  # glibc's checked functions need optimisation; at -O0 its headers warn
  # instead, so a Debug build goes without.
  if(VORN_BUILD_WITHOUT_SANITIZER)
    foreach(_vorn_flag IN LISTS VORN_HARDENING_FORTIFY)
      add_compile_options($<$<NOT:$<CONFIG:Debug>>:${_vorn_flag}>)
    endforeach()
  endif()
endif()
