# Installs the build in BUILD_DIR into a fresh prefix under WORK_DIR, builds the consumer
# project in SOURCE_DIR against it with find_package(brenvik 0.2) and runs it on EXAMPLE,
# comparing its standard output exactly.
# CXX_FLAGS and LINKER_FLAGS are handed on, so a sanitizer build links.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGV} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "${ARGV} failed (${status}):\n${out}")
    endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
if(NOT EXISTS ${prefix}/share/man/man1/brenvik.1)
    message(FATAL_ERROR "the man page is not installed in share/man/man1")
endif()
file(GLOB_RECURSE targets_file ${prefix}/*/brenvikTargets.cmake)
file(READ "${targets_file}" targets)
if(targets MATCHES "UNDEBUG")
    message(FATAL_ERROR "the exported target passes -UNDEBUG on to its consumers")
endif()
find_program(MAN_EXECUTABLE man)
if(MAN_EXECUTABLE)
    run(${MAN_EXECUTABLE} -M ${prefix}/share/man -w brenvik)
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

# Its standard output holds only its own lines (the library call's status and count of
# "Hsize 1" lines, then the solutions), its standard error nothing.
execute_process(COMMAND ${WORK_DIR}/build/consumer INPUT_FILE ${EXAMPLE}
                OUTPUT_VARIABLE solutions ERROR_VARIABLE errors RESULT_VARIABLE status)
set(expected "solved 0\n 0  3  2 \n 4  0  1 \n")
if(NOT status STREQUAL "0" OR NOT solutions STREQUAL expected OR NOT errors STREQUAL "")
    message(FATAL_ERROR "consumer: status ${status}, output:\n${solutions}\nerrors:\n${errors}")
endif()
