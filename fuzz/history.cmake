tovik_add_fuzzer(fuzz_history_section SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/history_section_fuzz.cpp"
  LIBS tovik_controller tovik_hostlib)
