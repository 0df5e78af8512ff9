#!/usr/bin/env bash
# Runs brenvik and 4ti2-zsolve on the benchmark instances and on seeded generated systems of
# growing size, and prints one table row per system on stdout (progress goes to stderr).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    cat <<EOF
usage: bench/run.sh [--quick] [--limit SECONDS] [--runs N] [--benchmarks DIR] [--solver PATH]
                    [--work DIR]

  --quick            only the small systems (a smoke run of a few seconds)
  --limit SECONDS    per-run time limit; a run past it is killed and shown as "timeout"
                     (default 120)
  --runs N           times are the median of up to N runs; a run over 10 s is not repeated
                     (default 3)
  --benchmarks DIR   instance folders (default \$BRENVIK_BENCHMARKS, else ../shared/benchmarks
                     from the repository root)
  --solver PATH      the brenvik binary (default \$BRENVIK_SOLVER, else build/brenvik)
  --work DIR         generated systems and run outputs (default \$BRENVIK_BENCH_WORK, else
                     bench/results)
EOF
}

quick=0
limit=120
runs=3
benchmarks=${BRENVIK_BENCHMARKS:-$root/../shared/benchmarks}
solver=${BRENVIK_SOLVER:-$root/build/brenvik}
work=${BRENVIK_BENCH_WORK:-$root/bench/results}

need_value() {
    if [[ $# -lt 2 || -z $2 ]]; then
        echo "bench/run.sh: $1 needs a value" >&2
        exit 2
    fi
}

while [[ $# -gt 0 ]]; do
    case $1 in
        --quick) quick=1 ;;
        --limit) need_value "$@"; limit=$2; shift ;;
        --runs) need_value "$@"; runs=$2; shift ;;
        --benchmarks) need_value "$@"; benchmarks=$2; shift ;;
        --solver) need_value "$@"; solver=$2; shift ;;
        --work) need_value "$@"; work=$2; shift ;;
        -h | --help) usage; exit 0 ;;
        *) echo "bench/run.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
    esac
    shift
done

if ! [[ $limit =~ ^[0-9]+([.][0-9]+)?$ ]] || [[ $limit =~ ^0+([.]0*)?$ ]]; then
    echo "bench/run.sh: --limit needs a positive number of seconds, not '$limit'" >&2
    exit 2
fi
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "bench/run.sh: --runs needs a positive whole number, not '$runs'" >&2
    exit 2
fi
if [[ ! -x $solver ]]; then
    echo "bench/run.sh: no solver at $solver; build it first:" >&2
    echo "  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2" >&2
    exit 2
fi
if [[ ! -d $benchmarks ]]; then
    echo "bench/run.sh: no benchmark folder at $benchmarks (see --benchmarks)" >&2
    exit 2
fi
for tool in python3 4ti2-zsolve; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench/run.sh: $tool is not installed" >&2
        exit 2
    fi
done

args=(--limit "$limit" --runs "$runs" --benchmarks "$benchmarks" --solver "$solver"
      --work "$work")
if [[ $quick == 1 ]]; then
    args+=(--quick)
fi
exec python3 "$root/bench/bench.py" "${args[@]}"
