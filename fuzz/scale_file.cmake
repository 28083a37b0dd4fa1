tovik_add_fuzzer(fuzz_scale_file SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/scale_file_fuzz.cpp" LIBS tovik_editor)
