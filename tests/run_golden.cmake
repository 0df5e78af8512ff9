# Runs BINARY for the golden case in CASE_DIR inside the fresh directory WORK_DIR.
# The case folder holds: args (one argument per line), stdin, and the expected stdout, stderr
# and status (a missing file means empty, or status 0). In place of stdin, stdin.cmake may set
# the variable stdin_text, for inputs too large to keep in the repository. Every other file of
# the folder is copied into WORK_DIR first, so arguments can name input files by their plain
# names. A file stdout_to names a file that standard output goes to instead (such as
# /dev/full); the expected stdout is then not compared. With a file `alone`, the binary is
# copied into WORK_DIR and run from there, without the programs built beside it but those
# that `alone` names, one per line. A file
# `closed` names, one per line, the standard streams (stdin, stdout) that the binary starts with
# closed; a closed stdout is compared as empty. With a file `one_cpu`, the binary runs on one
# processor: where several workers can each meet a different fault first, one outcome.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(GLOB inputs LIST_DIRECTORIES false ${CASE_DIR}/*)
foreach(input ${inputs})
    get_filename_component(name ${input} NAME)
    if(NOT name MATCHES "^(args|stdin|stdin\\.cmake|stdout|stderr|status|stdout_to|alone|closed|one_cpu)$")
        file(COPY ${input} DESTINATION ${WORK_DIR})
    endif()
endforeach()

set(args "")
if(EXISTS ${CASE_DIR}/args)
    file(STRINGS ${CASE_DIR}/args args)
endif()
set(stdout_file ${WORK_DIR}/.stdout)
set(compared stdout stderr)
if(EXISTS ${CASE_DIR}/stdout_to)
    file(STRINGS ${CASE_DIR}/stdout_to stdout_file LIMIT_COUNT 1)
    set(compared stderr)
endif()
set(stdin_file /dev/null)
if(EXISTS ${CASE_DIR}/stdin)
    set(stdin_file ${CASE_DIR}/stdin)
elseif(EXISTS ${CASE_DIR}/stdin.cmake)
    include(${CASE_DIR}/stdin.cmake)
    set(stdin_file ${WORK_DIR}/.stdin)
    file(WRITE ${stdin_file} "${stdin_text}")
endif()

if(EXISTS ${CASE_DIR}/alone)
    file(COPY ${BINARY} DESTINATION ${WORK_DIR}/.alone)
    get_filename_component(binary_dir ${BINARY} DIRECTORY)
    file(STRINGS ${CASE_DIR}/alone kept_programs)
    foreach(program ${kept_programs})
        file(COPY ${binary_dir}/${program} DESTINATION ${WORK_DIR}/.alone)
    endforeach()
    get_filename_component(binary_name ${BINARY} NAME)
    set(BINARY ${WORK_DIR}/.alone/${binary_name})
endif()
set(command ${BINARY} ${args})
if(EXISTS ${CASE_DIR}/closed)
    file(STRINGS ${CASE_DIR}/closed closed_streams)
    set(redirects "")
    foreach(stream ${closed_streams})
        if(stream STREQUAL "stdin")
            string(APPEND redirects " <&-")
        elseif(stream STREQUAL "stdout")
            string(APPEND redirects " >&-")
        else()
            message(FATAL_ERROR "unknown stream '${stream}' in ${CASE_DIR}/closed")
        endif()
    endforeach()
    set(command sh -c "exec \"$0\" \"$@\"${redirects}" ${BINARY} ${args})
endif()
if(EXISTS ${CASE_DIR}/one_cpu)
    set(command sh ${CMAKE_CURRENT_LIST_DIR}/one_cpu.sh ${command})
endif()
execute_process(COMMAND ${command}
                WORKING_DIRECTORY ${WORK_DIR}
                INPUT_FILE ${stdin_file}
                OUTPUT_FILE ${stdout_file}
                ERROR_FILE ${WORK_DIR}/.stderr
                RESULT_VARIABLE status)

set(failed FALSE)
foreach(stream ${compared})
    set(expected "")
    if(EXISTS ${CASE_DIR}/${stream})
        file(READ ${CASE_DIR}/${stream} expected)
    endif()
    file(READ ${WORK_DIR}/.${stream} actual)
    if(NOT actual STREQUAL expected)
        message(SEND_ERROR "${stream} differs.\n--- expected\n${expected}--- actual\n${actual}---")
        set(failed TRUE)
    endif()
endforeach()
set(expected_status 0)
if(EXISTS ${CASE_DIR}/status)
    file(STRINGS ${CASE_DIR}/status expected_status LIMIT_COUNT 1)
endif()
if(NOT status STREQUAL expected_status)
    message(SEND_ERROR "exit status differs: expected '${expected_status}', actual '${status}'")
    set(failed TRUE)
endif()
if(failed)
    message(FATAL_ERROR "golden case ${CASE_DIR} failed")
endif()
