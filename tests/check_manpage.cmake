# Renders the man page PAGE with GROFF, every warning on: it must print nothing on standard
# error.
execute_process(COMMAND ${GROFF} -ww -man -Tutf8 ${PAGE} OUTPUT_QUIET
                ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status STREQUAL "0" OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff (${status}):\n${warnings}")
endif()
