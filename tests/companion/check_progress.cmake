# Runs brenvik-solve (BINARY) on SYSTEM for a few seconds through CAPTURE (pty_capture), once
# with standard error on a terminal and once on a pipe: its English progress line must show on
# the terminal only.
foreach(mode pty pipe)
    execute_process(COMMAND ${CAPTURE} ${mode} 2500 ${BINARY} --threads=2 ${SYSTEM}
                    OUTPUT_VARIABLE captured_${mode} RESULT_VARIABLE status)
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "pty_capture ${mode} failed: ${status}")
    endif()
endforeach()
string(ASCII 27 escape)
set(counts "[0-9]+")
set(phase "(searching: ${counts} nodes, ${counts} solutions|computing the Hilbert basis: cut ${counts} of ${counts}, ${counts} elements|ordering the solutions: ${counts} of ${counts})")
set(line "\r${escape}\\[K${phase} \\(${counts} s\\)")
if(NOT captured_pty MATCHES "^(${line})+$")
    message(FATAL_ERROR "no progress line on the terminal; it showed:\n${captured_pty}")
endif()
if(NOT captured_pipe STREQUAL "")
    message(FATAL_ERROR "standard error on a pipe is not empty:\n${captured_pipe}")
endif()
