# The library's portable sources, with absolute paths: the native build
# (CMakeLists.txt here) and the WebAssembly build (wasm/) compile the same
# list, so a source added here reaches both.
get_filename_component(VORN_LIB_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(VORN_LIB_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/vornswprocess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vornswprocess_tonemap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vornswprocess_planes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vornswprocess_mapplan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vornswprocess_tonetable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vornswprocess_kernels_scalar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vornswprocess_kernels_dispatch.cpp
  ${VORN_LIB_ROOT}/src/osutils/vornosutilslinux.cpp
  ${VORN_LIB_ROOT}/src/osutils/vornlog.cpp
)
