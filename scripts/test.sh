#!/usr/bin/env bash
# Builds and runs every test twice: a normal build (with clang-tidy, a format check, the Python
# module and brenvik-mpi under mpirun) and a build under AddressSanitizer and
# UndefinedBehaviorSanitizer (without the module: the sanitizers' runtime would have to be
# preloaded into the interpreter; nor brenvik-mpi, whose Open MPI libraries the leak checker
# reports); then the tests that run several threads once more, under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

clang-format --dry-run --Werror src/*.h src/*.cpp src/*/*.h src/*/*.cpp tests/support/*.h \
    tests/unit/*.cpp tests/progress/*.cpp tests/structure/*.cpp tests/consumer/*.cpp \
    tests/mpi/*.cpp python/*.cpp

cmake --preset test
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

cmake --preset sanitize
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# Under ThreadSanitizer, the tests that run several threads, and only the targets they need.
# The audits run on fewer systems than in the other builds (the placement's Proportional
# profile needs all of its own to meet its figures, and is left out).
tsan_tests=(
    '^TaskScheduler'                                      # the scheduler's workers
    '^(StopDuringSearch|FibreWorkers)\.' '^Workers/(StopBeforehand|HsizeOutput)\.'
    '^Profiles/FibreWorkers\.'                            # 1, 2, 8 workers, the shared caches
    '^Profiles/PlacementAudit\..*/(Small|Homogeneous|ColumnMultiple|Broad)'  # 3 workers
    '^(EngineStructure|ObtainStructure|WideCone)\.' '^Profiles/Seeded\..*<0[57]-'  # 1, 3 threads
    '^Counts/Ranks\..*/[23]_ranks'                       # the ranks' collective calls
    '^Instances/Benchmark\..*/[hi][0-9]' '^structure_engine\.'              # 4 threads
    '^StructureRace\.' '^SolutionStructure\.Abandon'      # the race with the structure
    '^ProgressTest\.' '^progress\.'                       # the reporter thread
    '^Profiles/FibreDriver\.' '^golden\.' '^structure\.'  # the drivers, on every processor
    '^Systems/Threads\.' '^Endings/Ended\.'              # the library call and its watcher
    '^Guest\.'                                           # printing beside a 4ti2 call
    '^faulty_helper\.magic44\.'                           # the helper's deadline and output
    '^(Programs/)?WalkProgram\.'                         # the walk's process, read and reaped
)
cmake --preset tsan
cmake --build build/tsan -j "$jobs" --target brenvik brenvik_reference brenvik_exact \
    brenvik_structure structure_engine pty_capture parent_killed task_scheduler_test \
    fibre_search_test placement_test engine_structure_test solution_structure_test progress_test \
    solve_api_test fourti2_call_test walk_process_test
# GCC 12's ThreadSanitizer cannot map its memory where the kernel randomises addresses with 32
# bits (vm.mmap_rnd_bits, as some distributions set it): the tests run without address
# randomisation where the system lets a process turn it off.
fixed_addresses=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed_addresses=(setarch "$(uname -m)" -R)
fi
# The reports go to files: the structure's helper writes its standard error to /dev/null, and a
# helper that fails leaves the driver to answer without it, as if nothing had happened.
reports=$PWD/build/tsan/reports
rm -rf "$reports"
mkdir -p "$reports"
status=0
BRENVIK_AUDIT_SYSTEMS=6 BRENVIK_PLACEMENT_SYSTEMS=4 \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp
                  log_path=$reports/report" \
    "${fixed_addresses[@]}" ctest --test-dir build/tsan --output-on-failure -j "$jobs" \
    -R "$(IFS='|'; echo "${tsan_tests[*]}")" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
    cat "$reports"/* >&2
    echo "scripts/test.sh: ThreadSanitizer reported the above ($reports)" >&2
    exit 1
fi
exit "$status"
