# Per-architecture pixel kernels. Each list names the kernel sources of one
# target architecture and the flags only those files get; the rest of the
# library is built for the architecture's baseline. Both lists are defined on
# every target so that other build descriptions can be kept in step with them.
set(VORN_LIB_SOURCES_X86_64
  src/vornswprocess_kernels_avx2.cpp
)
set(VORN_LIB_FLAGS_X86_64 -mavx2)

# Advanced SIMD is part of the aarch64 baseline: no extra flag.
set(VORN_LIB_SOURCES_ARM64
  src/vornswprocess_kernels_neon.cpp
)
set(VORN_LIB_FLAGS_ARM64)

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _vorn_processor)
if(_vorn_processor MATCHES "^(x86_64|amd64)$")
  list(APPEND VORN_LIB_ISA_SOURCES ${VORN_LIB_SOURCES_X86_64})
  set_source_files_properties(${VORN_LIB_SOURCES_X86_64} PROPERTIES
    COMPILE_OPTIONS "${VORN_LIB_FLAGS_X86_64}")
elseif(_vorn_processor MATCHES "^(aarch64|arm64)$")
  list(APPEND VORN_LIB_ISA_SOURCES ${VORN_LIB_SOURCES_ARM64})
  if(VORN_LIB_FLAGS_ARM64)
    set_source_files_properties(${VORN_LIB_SOURCES_ARM64} PROPERTIES
      COMPILE_OPTIONS "${VORN_LIB_FLAGS_ARM64}")
  endif()
endif()
unset(_vorn_processor)
