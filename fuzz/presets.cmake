tovik_add_fuzzer(fuzz_preset_text SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/preset_text_fuzz.cpp" LIBS tovik_presets)
