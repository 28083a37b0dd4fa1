tovik_add_fuzzer(fuzz_controller_state SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/controller_state_fuzz.cpp"
  LIBS tovik_controller tovik_hostlib)
