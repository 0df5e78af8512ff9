# Runs brenvik-mpi on RANKS ranks under mpirun on SYSTEM, inside the fresh directory WORK_DIR,
# and compares its standard output, standard error and exit status byte for byte with those
# of BRENVIK on the same file, run here too; with EXPECTED_DIR, both also with its files
# stdout, stderr and status (a missing one means empty, or status 0). With STRUCTURE set,
# BRENVIK_STRUCTURE takes its value in both runs; both audit the engine's structures
# (BRENVIK_STRUCTURE_AUDIT=1: a faulty one aborts the run), which the driver would otherwise
# reject quietly and answer without. With CHECK_RANKS, every rank must have
# ended its report line, and every rank but 0 sent bytes to the others.
# MPIEXEC is mpirun, MPIEXEC_FLAGS (a list) its options for this machine.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
configure_file(${SYSTEM} ${WORK_DIR}/system.eq COPYONLY)
if(DEFINED STRUCTURE)
    set(ENV{BRENVIK_STRUCTURE} ${STRUCTURE})
endif()
set(ENV{BRENVIK_STRUCTURE_AUDIT} 1)

execute_process(COMMAND ${BRENVIK} system.eq
                WORKING_DIRECTORY ${WORK_DIR}
                INPUT_FILE /dev/null
                OUTPUT_FILE ${WORK_DIR}/brenvik.stdout
                ERROR_FILE ${WORK_DIR}/brenvik.stderr
                RESULT_VARIABLE brenvik_status)

# Open MPI refuses to start as root without being told.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(root_flags "")
if(uid STREQUAL "0")
    set(root_flags --allow-run-as-root)
endif()
set(report ${WORK_DIR}/ranks.report)
set(ENV{BRENVIK_MPI_REPORT} ${report})
execute_process(COMMAND ${MPIEXEC} ${MPIEXEC_FLAGS} ${root_flags} -np ${RANKS} ${BRENVIK_MPI}
                        system.eq
                WORKING_DIRECTORY ${WORK_DIR}
                INPUT_FILE /dev/null
                OUTPUT_FILE ${WORK_DIR}/mpi.stdout
                ERROR_FILE ${WORK_DIR}/mpi.stderr
                RESULT_VARIABLE mpi_status)

set(failed FALSE)
foreach(stream stdout stderr)
    file(READ ${WORK_DIR}/brenvik.${stream} brenvik_text)
    file(READ ${WORK_DIR}/mpi.${stream} mpi_text)
    if(NOT mpi_text STREQUAL brenvik_text)
        message(SEND_ERROR "${stream} differs from brenvik's.\n--- brenvik\n${brenvik_text}"
                           "--- brenvik-mpi on ${RANKS} ranks\n${mpi_text}---")
        set(failed TRUE)
    endif()
    if(DEFINED EXPECTED_DIR)
        set(expected "")
        if(EXISTS ${EXPECTED_DIR}/${stream})
            file(READ ${EXPECTED_DIR}/${stream} expected)
        endif()
        if(NOT brenvik_text STREQUAL expected)
            message(SEND_ERROR "${stream} differs from ${EXPECTED_DIR}/${stream}.\n--- expected\n"
                               "${expected}--- brenvik\n${brenvik_text}---")
            set(failed TRUE)
        endif()
    endif()
endforeach()
if(NOT mpi_status STREQUAL brenvik_status)
    message(SEND_ERROR "exit status differs: brenvik '${brenvik_status}', "
                       "brenvik-mpi '${mpi_status}'")
    set(failed TRUE)
endif()
if(DEFINED EXPECTED_DIR)
    set(expected_status 0)
    if(EXISTS ${EXPECTED_DIR}/status)
        file(STRINGS ${EXPECTED_DIR}/status expected_status LIMIT_COUNT 1)
    endif()
    if(NOT brenvik_status STREQUAL expected_status)
        message(SEND_ERROR "exit status of brenvik '${brenvik_status}', expected "
                           "'${expected_status}'")
        set(failed TRUE)
    endif()
endif()

if(CHECK_RANKS)
    set(lines "")
    if(EXISTS ${report})
        file(STRINGS ${report} lines)
    endif()
    math(EXPR last "${RANKS} - 1")
    foreach(rank RANGE ${last})
        set(line "")
        foreach(candidate ${lines})
            if(candidate MATCHES "^rank ${rank} calls ([0-9]+) bytes ([0-9]+)$")
                set(line ${candidate})
                set(bytes ${CMAKE_MATCH_2})
            endif()
        endforeach()
        if(line STREQUAL "")
            message(SEND_ERROR "rank ${rank} left no report line in:\n${lines}")
            set(failed TRUE)
        elseif(rank GREATER 0 AND bytes EQUAL 0)
            message(SEND_ERROR "rank ${rank} sent nothing: ${line}")
            set(failed TRUE)
        endif()
    endforeach()
endif()
if(failed)
    message(FATAL_ERROR "brenvik-mpi on ${RANKS} ranks, ${SYSTEM}: failed")
endif()
