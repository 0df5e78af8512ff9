#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for a fixed time from its committed
# seeds, two at a time. A crash, a sanitizer report or an input that runs past the per-input
# timeout fails the run. Usage: scripts/fuzz.sh [seconds per harness, default 55]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-55}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake --preset fuzz
harnesses=(stream_reader normal_reader legacy_reader solve)
cmake --build build/fuzz -j "$jobs" --target "${harnesses[@]/%/_fuzz}"

# The readers write temporary files in the current directory, and libFuzzer adds the inputs it
# finds to its first corpus folder: both go to a scratch folder, the seeds stay as committed.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run() {
    local harness=$1
    mkdir -p "$scratch/$harness/corpus" "$scratch/$harness/work"
    (cd "$scratch/$harness/work" &&
        "$root/build/fuzz/tests/fuzz/${harness}_fuzz" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$root/build/fuzz/${harness}-" \
            "$scratch/$harness/corpus" "$root/tests/fuzz/corpus/$harness" \
            >"$scratch/$harness.log" 2>&1)
}
status=0
for ((i = 0; i < ${#harnesses[@]}; i += 2)); do
    pids=()
    for harness in "${harnesses[@]:i:2}"; do
        run "$harness" &
        pids+=("$!")
    done
    for k in "${!pids[@]}"; do
        harness=${harnesses[i + k]}
        if wait "${pids[k]}"; then
            echo "fuzz $harness: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$harness.log" || true)"
        else
            echo "fuzz $harness: FAILED" >&2
            tail -n 60 "$scratch/$harness.log" >&2
            status=1
        fi
    done
done
exit $status
