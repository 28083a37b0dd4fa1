# cmake -DINPUT=<text file> -DOUTPUT=<.cpp> -P EmbedText.cmake
# Writes a source file whose factoryPresetText() returns the input file's bytes. A byte array
# rather than a raw string, so nothing in the text can end the literal.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
set(bytes "")
set(offset 0)
while(offset LESS hex_length)
  string(SUBSTRING "${hex}" ${offset} 48 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chunk "${chunk}")
  string(APPEND bytes "${chunk}\n    ")
  math(EXPR offset "${offset} + 48")
endwhile()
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
