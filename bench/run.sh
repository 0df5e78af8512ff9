#!/usr/bin/env bash
# Runs brenvik, its reference search, 4ti2-zsolve and Normaliz on the benchmark instances and on
# seeded generated systems of growing size, and prints a markdown table on stdout (progress goes
# to stderr). Exits 1 when a run's solutions or output disagree with what is known.
# bench/scaling.sh runs it for several --cores counts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    cat <<EOF
usage: bench/run.sh [--quick] [--only NAME[,NAME...]] [--limit SECONDS] [--runs N]
                    [--cores N] [--solvers NAME[,NAME...]] [--benchmarks DIR] [--solver PATH]
                    [--reference PATH] [--work DIR] [--json FILE]

  --quick            only the small systems (a smoke run of a few seconds)
  --only NAMES       only the named systems (instance folders or generated ones, such as
                     h06_nmz_2equations,gen_3x10); with --quick, only those of them that are small
  --limit SECONDS    per-run time limit; a run past it is killed and shown as "timeout"
                     (default 120)
  --runs N           times are the median of up to N runs; a run over 10 s is not repeated
                     (default 3)
  --cores N          pin every run to the first N processors this script may run on
                     (taskset -c) and give Normaliz N threads (default: no pinning; Normaliz
                     on one thread, -x=1)
  --solvers NAMES    run only these of reference,brenvik,zsolve,normaliz (default all four)
  --benchmarks DIR   instance folders (default \$BRENVIK_BENCHMARKS, else bench/instances)
  --solver PATH      the brenvik binary (default \$BRENVIK_SOLVER, else build/brenvik)
  --reference PATH   the driver on the reference search (default \$BRENVIK_REFERENCE, else
                     build/brenvik_reference)
  --work DIR         generated systems and run outputs (default \$BRENVIK_BENCH_WORK, else
                     bench/results)
  --json FILE        also write the times and checks to FILE as JSON
EOF
}

quick=0
limit=120
runs=3
only=
cores=
solvers=reference,brenvik,zsolve,normaliz
json=
benchmarks=${BRENVIK_BENCHMARKS:-$root/bench/instances}
solver=${BRENVIK_SOLVER:-$root/build/brenvik}
reference=${BRENVIK_REFERENCE:-$root/build/brenvik_reference}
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
        --only) need_value "$@"; only=$2; shift ;;
        --limit) need_value "$@"; limit=$2; shift ;;
        --runs) need_value "$@"; runs=$2; shift ;;
        --benchmarks) need_value "$@"; benchmarks=$2; shift ;;
        --solver) need_value "$@"; solver=$2; shift ;;
        --reference) need_value "$@"; reference=$2; shift ;;
        --work) need_value "$@"; work=$2; shift ;;
        --cores) need_value "$@"; cores=$2; shift ;;
        --solvers) need_value "$@"; solvers=$2; shift ;;
        --json) need_value "$@"; json=$2; shift ;;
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
if [[ -n $cores ]] && ! [[ $cores =~ ^[1-9][0-9]*$ ]]; then
    echo "bench/run.sh: --cores needs a positive whole number, not '$cores'" >&2
    exit 2
fi
if ! [[ ,$solvers, =~ ^(,(reference|brenvik|zsolve|normaliz))+,$ ]]; then
    echo "bench/run.sh: --solvers takes names among reference,brenvik,zsolve,normaliz," \
         "not '$solvers'" >&2
    exit 2
fi
binaries=()
[[ ,$solvers, == *,brenvik,* ]] && binaries+=("$solver")
[[ ,$solvers, == *,reference,* ]] && binaries+=("$reference")
for binary in "${binaries[@]}"; do
    if [[ ! -x $binary ]]; then
        echo "bench/run.sh: no solver at $binary; build it first:" >&2
        echo "  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2" >&2
        exit 2
    fi
done
if [[ ! -d $benchmarks ]]; then
    echo "bench/run.sh: no benchmark folder at $benchmarks (see --benchmarks)" >&2
    exit 2
fi
missing=()
tools=(python3)
[[ ,$solvers, == *,zsolve,* ]] && tools+=(4ti2-zsolve)
[[ ,$solvers, == *,normaliz,* ]] && tools+=(normaliz)
[[ -n $cores ]] && tools+=(taskset)
for tool in "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null; then
        missing+=("$tool")
    fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "bench/run.sh: not installed: ${missing[*]} (Debian packages python3, 4ti2, normaliz," \
         "util-linux);" >&2
    echo "  scripts/install-deps.sh --bench installs them" >&2
    exit 2
fi

args=(--limit "$limit" --runs "$runs" --benchmarks "$benchmarks" --solver "$solver"
      --reference "$reference" --work "$work" --solvers "$solvers")
if [[ $quick == 1 ]]; then
    args+=(--quick)
fi
if [[ -n $only ]]; then
    args+=(--only "$only")
fi
if [[ -n $cores ]]; then
    args+=(--cores "$cores")
fi
if [[ -n $json ]]; then
    args+=(--json "$json")
fi
exec python3 "$root/bench/bench.py" "${args[@]}"
