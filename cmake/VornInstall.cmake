# Installation for integrators.
#
#   <prefix>/lib/libvornswprocessalgo.so.1    the library (RUNPATH $ORIGIN)
#   <prefix>/lib/libvornswprocessalgo.so      its development link (Linux builds)
#   <prefix>/lib/libvornhostplatform.so       its log/trace backend (host only)
#   <prefix>/include/vorn/swprocessalgo.h     the public header
#   <prefix>/include/vorn/swprocessalgo_version.h  the release's version macros
#   <prefix>/include/vorn/logsink.h           the backend's per-thread log sink (host only)
#   <prefix>/lib/cmake/VornSWProcessAlgo/     find_package(VornSWProcessAlgo)
#   <prefix>/lib/pkgconfig/vornswprocessalgo.pc
#   <prefix>/lib/pkgconfig/vornhostplatform.pc (host only)
#   <prefix>/bin/vornswproc, <prefix>/share/man/man1/vornswproc.1  the tool
#   <prefix>/share/doc/libvornswprocessalgo/  LICENSE, README.md and docs/
#   <prefix>/lib/python3.N/site-packages/vorn/  the Python package, when built (python/)
#
# On Linux the library's SONAME is libvornswprocessalgo.so.1; the android
# build keeps the bare libvornswprocessalgo.so, as the AOSP build does
# (system/swprocessalgo/CMakeLists.txt).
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

# The version macros come from project(VERSION ...), the one version of the
# build, which the pkg-config module and the CMake package carry too.
set(VORN_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/swprocessalgo_version.h.in
  ${VORN_GENERATED_INCLUDE_DIR}/vorn/swprocessalgo_version.h @ONLY)
foreach(vorn_target vornswprocessalgo vornswprocessalgo_objects vornswprocessalgo_static)
  if(TARGET ${vorn_target})
    target_include_directories(${vorn_target} PUBLIC $<BUILD_INTERFACE:${VORN_GENERATED_INCLUDE_DIR}>)
  endif()
endforeach()
install(FILES ${VORN_GENERATED_INCLUDE_DIR}/vorn/swprocessalgo_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn)

# The licence, the documentation and the tool's manual page.
set(VORN_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libvornswprocessalgo
  CACHE STRING "Where the licence and the documentation are installed")
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${VORN_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${VORN_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
if(TARGET vornswproc)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/vornswproc.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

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

