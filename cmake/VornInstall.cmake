# Installation for integrators, and the library's build description for the
# consistency check of the AOSP build file.
#
#   <prefix>/lib/libvornswprocessalgo.so      the library (RUNPATH $ORIGIN)
#   <prefix>/lib/libvornhostplatform.so       its log/trace backend (host only)
#   <prefix>/include/vorn/swprocessalgo.h     the public header
#   <prefix>/include/vorn/logsink.h           the backend's per-thread log sink (host only)
#   <prefix>/lib/cmake/VornSWProcessAlgo/     find_package(VornSWProcessAlgo)
#   <prefix>/lib/pkgconfig/vornswprocessalgo.pc
#   <prefix>/lib/pkgconfig/vornhostplatform.pc (host only)
#
# The library keeps the bare file name libvornswprocessalgo.so as its SONAME
# (no VERSION/SOVERSION): that is the name the camera pipeline loads and the
# name the AOSP build produces, so both builds ship the same file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VornSWProcessAlgo
  CACHE STRING "Where the CMake package of the library is installed")
set(VORN_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  CACHE STRING "Where the pkg-config module of the library is installed")

install(TARGETS vornswprocessalgo EXPORT VornSWProcessAlgoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The host backend: the library finds it beside itself through RUNPATH
# $ORIGIN. Of its interface only the per-thread log sink is installed, for
# applications (such as media pipelines) that take the library's lines on the
# thread that makes the call; they link VornSWProcessAlgo::vornhostplatform or
# the pkg-config module vornhostplatform. The rest of the backend's header is
# the test and tool control surface and stays private.
if(TARGET vornhostplatform)
  install(TARGETS vornhostplatform EXPORT VornSWProcessAlgoTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/platform/host/include/vorn/logsink.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/vorn/swprocessalgo.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn)

install(EXPORT VornSWProcessAlgoTargets
  NAMESPACE VornSWProcessAlgo::
  FILE VornSWProcessAlgoTargets.cmake
  DESTINATION ${VORN_INSTALL_CMAKEDIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/VornSWProcessAlgoConfig.cmake.in
  ${CMAKE_BINARY_DIR}/VornSWProcessAlgoConfig.cmake
  INSTALL_DESTINATION ${VORN_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${CMAKE_BINARY_DIR}/VornSWProcessAlgoConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/VornSWProcessAlgoConfig.cmake
  ${CMAKE_BINARY_DIR}/VornSWProcessAlgoConfigVersion.cmake
  DESTINATION ${VORN_INSTALL_CMAKEDIR})

# The .pc file names its prefix relative to its own folder, so an installed
# tree can be moved or installed with `cmake --install --prefix`.
file(RELATIVE_PATH VORN_PC_PREFIX_FROM_PCFILEDIR
  /${VORN_INSTALL_PKGCONFIGDIR} /)
string(REGEX REPLACE "/$" "" VORN_PC_PREFIX_FROM_PCFILEDIR "${VORN_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vornswprocessalgo.pc.in
  ${CMAKE_BINARY_DIR}/vornswprocessalgo.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vornswprocessalgo.pc
  DESTINATION ${VORN_INSTALL_PKGCONFIGDIR})
if(TARGET vornhostplatform)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vornhostplatform.pc.in
    ${CMAKE_BINARY_DIR}/vornhostplatform.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/vornhostplatform.pc
    DESTINATION ${VORN_INSTALL_PKGCONFIGDIR})
endif()

# ---- Build description for the AOSP build file check -----------------------
# One "key value..." line per fact, read by tests/abi: the sources common to
# every architecture, the per-architecture sources and their flags, and the
# compile flags of the library, all as the CMake build uses them. Paths are
# relative to the source root, as in Android.bp.
function(vorn_project_relative out dir)
  set(result)
  foreach(path IN LISTS ARGN)
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${dir}/${path}")
    endif()
    cmake_path(NORMAL_PATH path)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${path}")
    list(APPEND result "${rel}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(vorn_lib_dir ${PROJECT_SOURCE_DIR}/system/swprocessalgo)
foreach(var VORN_LIB_SOURCES VORN_LIB_SHARED_ONLY_SOURCES VORN_LIB_COMPILE_OPTIONS
            VORN_LIB_SOURCES_X86_64 VORN_LIB_SOURCES_ARM64
            VORN_LIB_FLAGS_X86_64 VORN_LIB_FLAGS_ARM64)
  get_directory_property(vorn_${var} DIRECTORY ${vorn_lib_dir} DEFINITION ${var})
endforeach()
vorn_project_relative(vorn_common ${vorn_lib_dir} ${vorn_VORN_LIB_SOURCES}
  ${vorn_VORN_LIB_SHARED_ONLY_SOURCES})
vorn_project_relative(vorn_x86_64 ${vorn_lib_dir} ${vorn_VORN_LIB_SOURCES_X86_64})
vorn_project_relative(vorn_arm64 ${vorn_lib_dir} ${vorn_VORN_LIB_SOURCES_ARM64})

# Flags that come from target properties rather than the option list.
set(vorn_property_flags)
get_target_property(vorn_visibility vornswprocessalgo CXX_VISIBILITY_PRESET)
if(vorn_visibility)
  list(APPEND vorn_property_flags -fvisibility=${vorn_visibility})
endif()
get_target_property(vorn_inlines_hidden vornswprocessalgo VISIBILITY_INLINES_HIDDEN)
if(vorn_inlines_hidden)
  list(APPEND vorn_property_flags -fvisibility-inlines-hidden)
endif()
# The warning set, without the switch that CI adds on top of it.
get_target_property(vorn_warning_flags vorn_warnings INTERFACE_COMPILE_OPTIONS)
list(FILTER vorn_warning_flags EXCLUDE REGEX "^\\$<")
# The android backend's definition: Android.bp always builds that backend.
set(vorn_android_defines -DVORN_PLATFORM_ANDROID=1)

list(JOIN vorn_common " " vorn_common_line)
list(JOIN vorn_x86_64 " " vorn_x86_64_line)
list(JOIN vorn_arm64 " " vorn_arm64_line)
list(JOIN vorn_VORN_LIB_FLAGS_X86_64 " " vorn_x86_64_flags_line)
list(JOIN vorn_VORN_LIB_FLAGS_ARM64 " " vorn_arm64_flags_line)
set(vorn_flags ${vorn_VORN_LIB_COMPILE_OPTIONS} ${vorn_warning_flags} ${vorn_property_flags}
  ${vorn_android_defines})
list(JOIN vorn_flags " " vorn_flags_line)
file(RELATIVE_PATH vorn_version_script ${PROJECT_SOURCE_DIR}
  ${vorn_lib_dir}/vornswprocessalgo.map)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/vorn-build-description.txt CONTENT
"srcs ${vorn_common_line}
srcs.x86_64 ${vorn_x86_64_line}
srcs.arm64 ${vorn_arm64_line}
cflags.x86_64 ${vorn_x86_64_flags_line}
cflags.arm64 ${vorn_arm64_flags_line}
cflags ${vorn_flags_line}
version_script ${vorn_version_script}
")
set(VORN_BUILD_DESCRIPTION ${CMAKE_BINARY_DIR}/vorn-build-description.txt)
