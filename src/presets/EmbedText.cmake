# cmake -DINPUT=<text file> -DOUTPUT=<.cpp> -P EmbedText.cmake
# Writes a source file whose factoryPresetText() returns the input file's bytes.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/EmbedBytes.cmake")
embed_bytes("${INPUT}" bytes byte_count)
file(WRITE "${OUTPUT}.tmp"
"// Generated from factory-presets.txt by EmbedText.cmake; edit the text file instead.
#include \"presets/FactoryPresets.h\"

namespace tovik {

namespace {
const char kFactoryText[] = {
    ${bytes}'\\0'};
} // namespace

std::string_view factoryPresetText() { return {kFactoryText, ${byte_count}}; }

} // namespace tovik
")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE "${OUTPUT}.tmp")
