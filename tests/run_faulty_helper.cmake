# Runs BINARY on the system SYSTEM (faulty_helpers/SYSTEM.eq) with the structure left to a
# faulty helper (faulty_helpers/helper.sh, spoiling the answer of the real helper HELPER as
# FAULT names) inside the fresh directory WORK_DIR, and compares standard output with
# faulty_helpers/SYSTEM.stdout, standard error with nothing and the exit status with 0: every
# fault of the helper is the driver's to survive. The binary is copied into WORK_DIR, the faulty
# helper beside it as brenvik-structure; the real helper's answer is computed once, first, from
# faulty_helpers/SYSTEM.in (the helper's input). With ONE_CPU (tests/one_cpu.sh) the driver
# runs on one processor.
set(cases ${CMAKE_CURRENT_LIST_DIR}/faulty_helpers)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(binary_name ${BINARY} NAME)
file(COPY ${BINARY} ${cases}/rewrite.awk DESTINATION ${WORK_DIR})
file(COPY ${cases}/helper.sh DESTINATION ${WORK_DIR} FILE_PERMISSIONS OWNER_READ OWNER_EXECUTE)
file(RENAME ${WORK_DIR}/helper.sh ${WORK_DIR}/brenvik-structure)
file(WRITE ${WORK_DIR}/fault "${FAULT}\n")

# The real answer: the helper checks that its parent is the process named on its command line.
execute_process(COMMAND sh -c "\"$0\" dual 1 $$ < \"$1\" > \"$2\"" ${HELPER} ${cases}/${SYSTEM}.in
                        ${WORK_DIR}/answer
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the helper did not answer on ${SYSTEM}.in: ${status}")
endif()
file(READ ${cases}/${SYSTEM}.stdout expected)
string(REGEX MATCH "^[^\n]*" first "${expected}")
string(STRIP "${first}" first)
string(REGEX REPLACE " +" " " first "${first}")
file(WRITE ${WORK_DIR}/first_solution "${first}\n")

set(on_one_cpu)
if(ONE_CPU)
    set(on_one_cpu sh ${ONE_CPU})
endif()
execute_process(COMMAND ${on_one_cpu} ${CMAKE_COMMAND} -E env BRENVIK_STRUCTURE=normaliz
                        BRENVIK_STRUCTURE_SECONDS=1 ${WORK_DIR}/${binary_name} ${cases}/${SYSTEM}.eq
                WORKING_DIRECTORY ${WORK_DIR}
                OUTPUT_VARIABLE actual_stdout
                ERROR_VARIABLE actual_stderr
                RESULT_VARIABLE status)
set(failed FALSE)
if(NOT actual_stdout STREQUAL expected)
    message(SEND_ERROR "stdout differs.\n--- expected\n${expected}--- actual\n${actual_stdout}---")
    set(failed TRUE)
endif()
if(NOT actual_stderr STREQUAL "")
    message(SEND_ERROR "stderr differs.\n--- expected\n--- actual\n${actual_stderr}---")
    set(failed TRUE)
endif()
if(NOT status STREQUAL "0")
    message(SEND_ERROR "exit status differs: expected '0', actual '${status}'")
    set(failed TRUE)
endif()
if(failed)
    message(FATAL_ERROR "faulty helper ${FAULT} on ${SYSTEM} failed")
endif()
