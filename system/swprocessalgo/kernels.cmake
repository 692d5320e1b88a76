# Per-architecture pixel kernels. Each list names the kernel sources of one
# target architecture; VORN_LIB_FLAGS_<file name> holds the flags only that
# file gets. The rest of the library is built for the architecture's
# baseline. Every list is defined on every target so that other build
# descriptions can be kept in step with them.
set(VORN_LIB_SOURCES_X86_64
  src/vornswprocess_kernels_avx2.cpp
  src/vornswprocess_kernels_avx512.cpp
)
set(VORN_LIB_FLAGS_vornswprocess_kernels_avx2 -mavx2)
set(VORN_LIB_FLAGS_vornswprocess_kernels_avx512 -mavx512f -mavx512bw -mavx512vbmi)

# Advanced SIMD is part of the aarch64 baseline: no extra flag.
set(VORN_LIB_SOURCES_ARM64
  src/vornswprocess_kernels_neon.cpp
)
set(VORN_LIB_FLAGS_vornswprocess_kernels_neon)

# The flags of one kernel source, by its file name.
function(vorn_kernel_flags out source)
  get_filename_component(name "${source}" NAME_WE)
  set(${out} "${VORN_LIB_FLAGS_${name}}" PARENT_SCOPE)
endfunction()

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _vorn_processor)
set(_vorn_kernels)
if(_vorn_processor MATCHES "^(x86_64|amd64)$")
  set(_vorn_kernels ${VORN_LIB_SOURCES_X86_64})
elseif(_vorn_processor MATCHES "^(aarch64|arm64)$")
  set(_vorn_kernels ${VORN_LIB_SOURCES_ARM64})
endif()
list(APPEND VORN_LIB_ISA_SOURCES ${_vorn_kernels})
foreach(_vorn_source IN LISTS _vorn_kernels)
  vorn_kernel_flags(_vorn_flags ${_vorn_source})
  if(_vorn_flags)
    set_source_files_properties(${_vorn_source} PROPERTIES COMPILE_OPTIONS "${_vorn_flags}")
  endif()
endforeach()
unset(_vorn_processor)
unset(_vorn_kernels)
unset(_vorn_source)
unset(_vorn_flags)
