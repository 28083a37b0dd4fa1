tovik_add_fuzzer(fuzz_chain_message SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/chain_message_fuzz.cpp"
  LIBS tovik_controller tovik_hostlib)
