# vornswproc tune: the command (linked into the tool) and the page it
# writes, whose files are embedded at build time. Included from
# tools/CMakeLists.txt once the vornswproc target exists.
set(VORN_TUNE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/vornswproc/tune)
set(VORN_TUNE_ASSETS ${CMAKE_CURRENT_BINARY_DIR}/tune_assets.cpp)
set(vorn_tune_module "")
set(vorn_tune_depends)
if(VORN_WASM_FOUND)
  set(vorn_tune_module ${VORN_WASM_DIR}/vorn_tune.js)
  set(vorn_tune_depends vorn_wasm ${vorn_tune_module})
endif()
add_custom_command(OUTPUT ${VORN_TUNE_ASSETS}
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${VORN_TUNE_DIR}/page -DMODULE=${vorn_tune_module}
    -DOUT=${VORN_TUNE_ASSETS} -P ${VORN_TUNE_DIR}/embed_page.cmake
  DEPENDS ${VORN_TUNE_DIR}/embed_page.cmake ${VORN_TUNE_DIR}/page/index.html
    ${VORN_TUNE_DIR}/page/tune.css ${VORN_TUNE_DIR}/page/tune.js ${vorn_tune_depends}
  COMMENT "Embedding the tuning page"
  VERBATIM)
# The frames a page carries, read with the tool's readers.
# The y4m frame walk alone links only the readers (it is fuzzed with them).
add_library(vornswproc_tune_y4m STATIC ${VORN_TUNE_DIR}/tune_y4m.cpp)
target_include_directories(vornswproc_tune_y4m PUBLIC ${VORN_TUNE_DIR})
target_link_libraries(vornswproc_tune_y4m PUBLIC vornswproc_io PRIVATE vorn_warnings)
add_library(vornswproc_tune_frames STATIC ${VORN_TUNE_DIR}/tune_frames.cpp)
target_link_libraries(vornswproc_tune_frames PUBLIC vornswproc_tune_y4m vornswproc_core
  PRIVATE vorn_warnings)
add_library(vornswproc_tune STATIC ${VORN_TUNE_DIR}/tune_page.cpp ${VORN_TUNE_ASSETS})
target_link_libraries(vornswproc_tune PUBLIC vornswproc_tune_frames PRIVATE vorn_warnings)
target_sources(vornswproc PRIVATE ${VORN_TUNE_DIR}/tune_command.cpp)
target_link_libraries(vornswproc PRIVATE vornswproc_tune)
