# Runs BINARY (the exact build) on SYSTEM under a 1 GB address-space limit, which the system's
# search outgrows: the run must end with the program's own message and status 1, not by GMP's
# abort.
execute_process(COMMAND sh -c "ulimit -v 1000000 && exec \"$0\" \"$1\"" ${BINARY} ${SYSTEM}
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status STREQUAL "1" OR NOT err STREQUAL "Error: memoria agotada en el calculo.\n")
    message(FATAL_ERROR "status '${status}', stderr:\n${err}")
endif()
