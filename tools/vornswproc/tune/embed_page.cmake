# Writes OUT, a C++ source holding the tuning page's files as byte arrays:
# the HTML template, its style sheet and script, and the WebAssembly module
# (MODULE; empty when this build has none). Run by the build:
#   cmake -DPAGE_DIR=... -DMODULE=... -DOUT=... -P embed_page.cmake
set(names kTunePageHtml kTunePageCss kTunePageJs kTunePageModule)
set(files ${PAGE_DIR}/index.html ${PAGE_DIR}/tune.css ${PAGE_DIR}/tune.js "${MODULE}")
set(text "// Generated from tools/vornswproc/tune/page by embed_page.cmake; do not edit.\n")
string(APPEND text "#include \"tune_assets.h\"\n\nnamespace VornTool {\n")
foreach(name file IN ZIP_LISTS names files)
  set(hex "")
  if(NOT file STREQUAL "")
    file(READ "${file}" content)
    # The page inlines each file in a <script> or <style> element: its
    # closing tag must not appear inside.
    string(TOLOWER "${content}" lower)
    string(FIND "${lower}" "</script" at)
    string(FIND "${lower}" "</style" at2)
    if(NOT name STREQUAL "kTunePageHtml" AND (at GREATER -1 OR at2 GREATER -1))
      message(FATAL_ERROR "${file} holds a closing script or style tag")
    endif()
    file(READ "${file}" hex HEX)
  endif()
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "const unsigned char ${name}Bytes[] = {${bytes}0};\n")
  string(APPEND text "const Asset ${name} = {${name}Bytes, ${size}};\n")
endforeach()
string(APPEND text "}  // namespace VornTool\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
