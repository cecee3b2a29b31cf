# Runs the program once in RUN_DIR with empty input, keeping its console text.
file(MAKE_DIRECTORY ${RUN_DIR})
execute_process(COMMAND ${PROGRAM} WORKING_DIRECTORY ${RUN_DIR} INPUT_FILE /dev/null
                OUTPUT_FILE ${RUN_DIR}/console.txt RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the program ended with ${status}")
endif()
