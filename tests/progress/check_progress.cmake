# Runs BINARY on SYSTEM for 8 seconds through CAPTURE (pty_capture), once with standard
# error on a terminal and once on a pipe: the progress line must show on the terminal only.
foreach(mode pty pipe)
    execute_process(COMMAND ${CAPTURE} ${mode} 8000 ${BINARY} ${SYSTEM}
                    OUTPUT_VARIABLE captured_${mode} RESULT_VARIABLE status)
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "pty_capture ${mode} failed: ${status}")
    endif()
endforeach()
string(ASCII 27 escape)
set(cuts ": corte [0-9]+ de [0-9]+  elementos: [0-9]+  candidatos: [0-9]+")
set(phase "(nodos: [0-9]+  soluciones: [0-9]+|estructura de soluciones(${cuts})?|colocando: [0-9]+ de [0-9]+)")
set(line "\r${phase}  tiempo: [0-9]+:[0-9][0-9]:[0-9][0-9]${escape}\\[K")
# A run that ends within the time erases its line last.
if(NOT captured_pty MATCHES "^(${line})+(\r${escape}\\[K)?$")
    message(FATAL_ERROR "no progress line on the terminal; it showed:\n${captured_pty}")
endif()
if(NOT captured_pipe STREQUAL "")
    message(FATAL_ERROR "standard error on a pipe is not empty:\n${captured_pipe}")
endif()
