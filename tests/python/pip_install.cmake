# Installs the package from the source tree SOURCE with pip into fresh virtual environments of
# PYTHON (with its site packages, for Debian's numpy), once with --no-build-isolation and once
# with pip's build isolation, nothing taken from an index; then runs it from a folder outside
# the trees. BUILD_DIR keeps the CMake build between runs; VERSION is the project's version.
string(RANDOM LENGTH 10 suffix)
set(temporary $ENV{TMPDIR})
if(NOT temporary)
    set(temporary /tmp)
endif()
set(work ${temporary}/brenvik-pip-${suffix})
file(MAKE_DIRECTORY ${work})
unset(ENV{PYTHONPATH})
unset(ENV{PYTHONHOME})
set(ENV{PIP_NO_INPUT} 1)

# Runs the command in `work`, failing the test unless it ends with status 0; its standard
# output in `out`, its standard error in `err`. No argument may hold a ';'.
function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE status
                    OUTPUT_VARIABLE output ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        file(REMOVE_RECURSE ${work})
        message(FATAL_ERROR "${ARGN}\nended with ${status}\n${output}\n${error}")
    endif()
    set(out "${output}" PARENT_SCOPE)
    set(err "${error}" PARENT_SCOPE)
endfunction()

function(expect what actual expected)
    if(NOT actual STREQUAL expected)
        file(REMOVE_RECURSE ${work})
        message(FATAL_ERROR "${what}:\n[${actual}]\ninstead of\n[${expected}]")
    endif()
endfunction()

foreach(isolation --no-build-isolation --use-pep517)
    set(venv ${work}/venv${isolation})
    run(${PYTHON} -m venv --system-site-packages ${venv})
    run(${venv}/bin/pip install --no-index --no-cache-dir --disable-pip-version-check
        ${isolation} --config-settings build-dir=${BUILD_DIR} ${SOURCE})

    # What a user types: the version and a solve (a ';' would split the function's arguments).
    run(${venv}/bin/python -c [=[
import brenvik
print(brenvik.__version__, brenvik.solve([[1, 1]], [1]))
]=])
    expect("${isolation}: the version and a solve" "${out}${err}" "${VERSION} [[0 1]\n [1 0]]\n")

    # The module, the exact build and the structure's helper all come from the environment.
    run(${venv}/bin/python -c [[
import os, sys, brenvik
package = os.path.dirname(brenvik.__file__)
helpers = (brenvik._exact_helper(), brenvik._structure_helper())
print(package.startswith(sys.prefix + os.sep), [os.path.dirname(p) == package for p in helpers])
]])
    expect("${isolation}: where the package is" "${out}${err}" "True [True, True]\n")

    file(WRITE ${work}/system.eq "1 1 = 1.\n")
    run(${venv}/bin/python -m brenvik -q system.eq)
    expect("${isolation}: python -m brenvik" "${out}${err}" "0 1\n1 0\n")
    run(${venv}/bin/python -m brenvik.classic system.eq)
    expect("${isolation}: python -m brenvik.classic" "${out}${err}" "Hsize 1\n 0  1 \n 1  0 \n")
endforeach()
file(REMOVE_RECURSE ${work})
