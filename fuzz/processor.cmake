tovik_add_fuzzer(fuzz_processor_state SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/processor_state_fuzz.cpp" LIBS tovik_shell)
