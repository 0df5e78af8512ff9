#!/usr/bin/env bash
# Builds and runs every test twice: a normal build (with clang-tidy and a format check) and a
# build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

clang-format --dry-run --Werror src/*.h src/*.cpp src/engine/*.h src/engine/*.cpp tests/unit/*.h tests/unit/*.cpp tests/progress/*.cpp \
    tests/structure/*.cpp tests/consumer/*.cpp

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENVIK_CLANG_TIDY=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$san" \
      -DCMAKE_EXE_LINKER_FLAGS="$san"
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
