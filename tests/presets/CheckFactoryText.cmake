# cmake -DGENERATOR=<program> -DEXPECTED=<committed text> -DOUTPUT=<scratch file> -P CheckFactoryText.cmake
execute_process(COMMAND "${GENERATOR}" "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the factory preset generator failed (${status})")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${EXPECTED}" "${OUTPUT}" RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${EXPECTED} is not what the generator writes now; run scripts/make-factory-presets.sh")
endif()
