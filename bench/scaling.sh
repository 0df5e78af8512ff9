#!/usr/bin/env bash
# Runs bench/run.sh on brenvik and Normaliz pinned to each of a list of core counts and prints
# one markdown table of their times, brenvik's speed-up and the ratio of the two (progress goes
# to stderr). Exits 1 when a check failed. bench/scaling.sh --help lists the options.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v python3 >/dev/null; then
    echo "bench/scaling.sh: python3 is not installed" >&2
    exit 2
fi
exec python3 "$root/bench/scaling.py" "$@"
