# The library for WebAssembly (wasm/), built with Debian's emscripten as a
# project of its own inside this build: build/wasm holds the conformance
# walk for Node and the tuning page's module. Nothing is downloaded.
#
#   VORN_WASM_FOUND  the wasm build is part of this build (target vorn_wasm)
#   VORN_WASM_DIR    where its .js files are
#   VORN_NODE        node, which runs the walk
#   VORN_WASM_SKIP   why there is no wasm build, when there is none
#   VORN_WASM_WALK_SKIP  why the conformance walks are not compared, if not
#
# Left out of cross builds and where emscripten is absent. A sanitizer build
# has it (its tune tests open the page), but compares no walks: the
# comparison is of the plain native build, which the other builds check.
option(VORN_BUILD_WASM "Build the library for WebAssembly when emscripten is found" ON)
set(VORN_WASM_FOUND FALSE)
set(VORN_WASM_SKIP "")
set(VORN_WASM_WALK_SKIP "")
set(VORN_WASM_DIR ${CMAKE_BINARY_DIR}/wasm)
find_program(VORN_EMCMAKE emcmake)
find_program(VORN_NODE NAMES node nodejs)
if(VORN_BUILD_WASM AND VORN_EMCMAKE AND VORN_NODE AND NOT CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  # Debian's emscripten finds its JavaScript modules under /usr/share/nodejs
  # when the node on PATH is not Debian's own.
  set(vorn_wasm_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  # Under make, the inner build shares the outer one's job slots.
  set(vorn_wasm_build ${CMAKE_COMMAND} --build ${VORN_WASM_DIR})
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(vorn_wasm_build $(MAKE) -C ${VORN_WASM_DIR})
  endif()
  ExternalProject_Add(vorn_wasm
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/wasm
    BINARY_DIR ${VORN_WASM_DIR}
    CONFIGURE_COMMAND ${vorn_wasm_env} ${VORN_EMCMAKE} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR}/wasm
      -B ${VORN_WASM_DIR} -DCMAKE_BUILD_TYPE=Release --log-level=WARNING
    BUILD_COMMAND ${vorn_wasm_env} ${vorn_wasm_build}
    BUILD_BYPRODUCTS ${VORN_WASM_DIR}/vorn_tune.js ${VORN_WASM_DIR}/vorn_conformance.js
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD OFF)
  set(VORN_WASM_FOUND TRUE)
  if(NOT VORN_BUILD_WITHOUT_SANITIZER)
    set(VORN_WASM_WALK_SKIP "a sanitizer build compares no walks (the plain build does)")
  endif()
elseif(NOT VORN_BUILD_WASM)
  set(VORN_WASM_SKIP "configured with -DVORN_BUILD_WASM=OFF")
elseif(CMAKE_CROSSCOMPILING)
  set(VORN_WASM_SKIP "a cross build has no WebAssembly build (the native build compares it)")
else()
  set(VORN_WASM_SKIP
      "emscripten or node not found at configure time (Debian packages emscripten, nodejs)")
  message(NOTICE "emscripten or node not found: no WebAssembly build, no tuning page "
                 "(Debian: emscripten, nodejs)")
endif()
