#!/usr/bin/env bash
# Builds and runs every test twice: a normal build (with clang-tidy, a format check and the Python
# module) and a build under AddressSanitizer and UndefinedBehaviorSanitizer (without the module:
# the sanitizers' runtime would have to be preloaded into the interpreter).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

clang-format --dry-run --Werror src/*.h src/*.cpp src/*/*.h src/*/*.cpp tests/support/*.h \
    tests/unit/*.cpp tests/progress/*.cpp tests/structure/*.cpp tests/consumer/*.cpp python/*.cpp

cmake --preset test
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

cmake --preset sanitize
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
