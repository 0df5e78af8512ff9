# Runs BINARY (the exact build) on SYSTEM under a 1 GB address-space limit, which the system's
# search outgrows: the run must end with the program's own message and status 1, not by GMP's
# abort. The binary runs from WORK_DIR alone, without the structure's helper program, whose
# structure would spare it the search; the test sets BRENVIK_STRUCTURE=normaliz, which leaves
# the structure to that helper alone (the engine's would spare it too).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${BINARY} DESTINATION ${WORK_DIR})
get_filename_component(name ${BINARY} NAME)
execute_process(COMMAND sh -c "ulimit -v 1000000 && exec \"$0\" \"$1\"" ${WORK_DIR}/${name}
                        ${SYSTEM}
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status STREQUAL "1" OR NOT err STREQUAL "Error: memoria agotada en el calculo.\n")
    message(FATAL_ERROR "status '${status}', stderr:\n${err}")
endif()
