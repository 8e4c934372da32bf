# Runs the catalogue generator and compares what it writes with the
# committed R/library_catalogue.R.
execute_process(COMMAND ${GENERATOR} OUTPUT_FILE ${WRITTEN} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the catalogue generator failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WRITTEN} ${COMMITTED}
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "R/library_catalogue.R is stale: run `make catalogue`")
endif()
