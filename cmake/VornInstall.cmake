# Installation for integrators.
#
#   <prefix>/lib/libvornswprocessalgo.so      the library (RUNPATH $ORIGIN)
#   <prefix>/lib/libvornhostplatform.so       its log/trace backend (host only)
#   <prefix>/include/vorn/swprocessalgo.h     the public header
#   <prefix>/lib/cmake/VornSWProcessAlgo/     find_package(VornSWProcessAlgo)
#   <prefix>/lib/pkgconfig/vornswprocessalgo.pc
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
# The host backend is a runtime dependency only: the library finds it beside
# itself through RUNPATH $ORIGIN, and no consumer includes or links it.
if(TARGET vornhostplatform)
  install(TARGETS vornhostplatform LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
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

