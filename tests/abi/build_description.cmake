# The library's build description for the check of Android.bp: one
# "key value..." line per fact, read by android_bp_test.cpp. The sources
# common to every architecture, the per-architecture sources, each kernel
# source's own flags ("cflags.<path>"), the compile flags of the library,
# its C++ standard and its export map, all read from the library's targets
# as CMake builds them; and the hardening flags of
# cmake/VornHardening.cmake for both architectures, whichever this build is
# for, with those that Soong passes itself. Paths are relative to the source
# root, as in Android.bp.

# Source paths of a target, relative to the source root; generator
# expressions (the object library's objects) are left out.
function(vorn_target_relative_paths out target)
  get_target_property(base ${target} SOURCE_DIR)
  set(result)
  foreach(path IN LISTS ARGN)
    if(path MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${base}/${path}")
    endif()
    cmake_path(NORMAL_PATH path)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${path}")
    list(APPEND result "${rel}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(vorn_write_build_description output)
  set(objects vornswprocessalgo_objects)
  set(library vornswprocessalgo)

  get_target_property(object_sources ${objects} SOURCES)
  get_target_property(library_sources ${library} SOURCES)
  vorn_target_relative_paths(common ${objects} ${object_sources})
  vorn_target_relative_paths(shared_only ${library} ${library_sources})
  list(APPEND common ${shared_only})
  set(kernel_flags_lines)
  foreach(arch X86_64 ARM64)
    get_target_property(arch_sources ${objects} VORN_SOURCES_${arch})
    if(NOT arch_sources)
      message(FATAL_ERROR "${objects} names no kernel sources for ${arch} (VORN_SOURCES_${arch})")
    endif()
    foreach(source IN LISTS arch_sources)
      get_filename_component(name "${source}" NAME_WE)
      get_target_property(source_flags ${objects} VORN_FLAGS_${name})
      if(NOT source_flags)
        set(source_flags)
      endif()
      vorn_target_relative_paths(relative ${objects} ${source})
      list(JOIN source_flags " " source_flags_line)
      string(APPEND kernel_flags_lines "cflags.${relative} ${source_flags_line}\n")
    endforeach()
    vorn_target_relative_paths(sources_${arch} ${objects} ${arch_sources})
    # This architecture's kernels are among the object library's sources.
    list(REMOVE_ITEM common ${sources_${arch}})
  endforeach()

  # The library's own options, and the flags that come from its properties.
  # The hardening options every target gets are described on their own
  # lines (below), as are their generator expressions (the fortify level).
  get_target_property(flags ${objects} COMPILE_OPTIONS)
  list(FILTER flags EXCLUDE REGEX "^\\$<")
  list(REMOVE_ITEM flags ${VORN_HARDENING_COMPILE_OPTIONS} ${VORN_HARDENING_COMPILE_OPTIONS_X86_64}
    ${VORN_HARDENING_COMPILE_OPTIONS_ARM64})
  get_target_property(visibility ${library} CXX_VISIBILITY_PRESET)
  if(visibility)
    list(APPEND flags -fvisibility=${visibility})
  endif()
  get_target_property(inlines_hidden ${library} VISIBILITY_INLINES_HIDDEN)
  if(inlines_hidden)
    list(APPEND flags -fvisibility-inlines-hidden)
  endif()
  # The warning set, without the switch that CI adds on top of it.
  get_target_property(warning_flags vorn_warnings INTERFACE_COMPILE_OPTIONS)
  list(FILTER warning_flags EXCLUDE REGEX "^\\$<")
  list(APPEND flags ${warning_flags})
  # The android backend's definition: Android.bp always builds that backend.
  list(APPEND flags -DVORN_PLATFORM_ANDROID=1)

  # The export map is what the library's link depends on.
  get_target_property(map ${library} LINK_DEPENDS)
  vorn_target_relative_paths(version_script ${library} ${map})

  list(JOIN common " " common_line)
  list(JOIN sources_X86_64 " " x86_64_line)
  list(JOIN sources_ARM64 " " arm64_line)
  list(JOIN flags " " flags_line)
  set(hardening_lines)
  foreach(kind cflags ldflags)
    if(kind STREQUAL "cflags")
      set(common ${VORN_HARDENING_COMPILE_OPTIONS} ${VORN_HARDENING_FORTIFY})
      set(prefix VORN_HARDENING_COMPILE_OPTIONS)
    else()
      set(common ${VORN_HARDENING_LINK_OPTIONS})
      set(prefix VORN_HARDENING_LINK_OPTIONS)
    endif()
    list(JOIN common " " line)
    string(APPEND hardening_lines "hardening.${kind} ${line}\n")
    foreach(arch X86_64 ARM64)
      string(TOLOWER ${arch} arch_name)
      list(JOIN ${prefix}_${arch} " " line)
      string(APPEND hardening_lines "hardening.${kind}.${arch_name} ${line}\n")
    endforeach()
  endforeach()
  list(JOIN VORN_HARDENING_ANDROID_PLATFORM " " platform_line)
  file(GENERATE OUTPUT ${output} CONTENT
"srcs ${common_line}
srcs.x86_64 ${x86_64_line}
srcs.arm64 ${arm64_line}
${kernel_flags_lines}cflags ${flags_line}
version_script ${version_script}
cpp_std c++${CMAKE_CXX_STANDARD}
${hardening_lines}hardening.android_platform ${platform_line}
")
endfunction()
