# cmake -DMAP_DIR=<folder of the .txt maps> -DOUTPUT=<.cpp> -P EmbedMaps.cmake
# Writes a source file whose sceneMapText(character) returns the bytes of that character's map.
include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/EmbedBytes.cmake")
set(names rhythmic space destroy drift micro)
set(arrays "")
set(cases "")
set(index 0)
foreach(name ${names})
  embed_bytes("${MAP_DIR}/${name}.txt" bytes byte_count)
  string(APPEND arrays "const char k_${name}[] = {\n    ${bytes}'\\0'};\n")
  string(APPEND cases "    case ${index}:\n        return {k_${name}, ${byte_count}};\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from maps/*.txt by EmbedMaps.cmake; edit the text files instead.
#include \"editor/SceneMaps.h\"

namespace tovik::editor {

namespace {
${arrays}} // namespace

std::string_view sceneMapText(int character) {
    switch (character) {
${cases}    default:
        return {};
    }
}

} // namespace tovik::editor
")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE "${OUTPUT}.tmp")
