# Writes a C++ source that holds the icon's PNG files as byte arrays, so that
# the program finds its icon without a file beside it.
#   cmake -DOUTPUT=<file.cpp> -DPNGS=<a.png;b.png...> -P embed_icon.cmake
# PNGS: largest first, the order `wm iconphoto` wants.
set(arrays "")
set(spans "")
set(index 0)
foreach(png IN LISTS PNGS)
  file(READ "${png}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # 16 bytes a line
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  get_filename_component(name "${png}" NAME)
  string(APPEND arrays "// ${name}\nconst unsigned char png${index}[] = {\n    ${bytes}};\n")
  string(APPEND spans "    png${index},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(source "// Generated from packaging/icons by cmake/embed_icon.cmake; do not edit.
#include \"ui/icon.h\"

namespace ui {

namespace {

${arrays}
const std::span<const unsigned char> pngs[] = {
${spans}};

}  // namespace

const std::span<const std::span<const unsigned char>> icon_pngs = pngs;

}  // namespace ui
")
# Leave an unchanged file alone, so that nothing is rebuilt for it.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
