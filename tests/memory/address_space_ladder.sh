#!/bin/sh
# The solver on BINARY under address-space limits from the smallest at which it starts at all
# up to 40 MB, on the bundled example EXAMPLE and on the larger SYSTEM (a search of half a
# second): at every limit a run prints what it prints without a limit with status 0 and
# nothing on standard error, or ends with "Error: memoria agotada en el calculo." and status
# 1, nothing on standard output; never by a signal. Where threads cannot start (a thread's
# stack is 8 MB of address space), the run goes on with fewer. A limit at which not even the
# help runs (the loader or the C++ runtime cannot start) is skipped.
set -eu
binary=$1
example=$2
system=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
solutions=$dir/system.out
"$binary" "$system" > "$solutions"
printf ' 0  3  2 \n 4  0  1 \n' > "$dir/example.out"
printf 'Error: memoria agotada en el calculo.\n' > "$dir/memory.err"
: > "$dir/empty"
started=0
limit=6000
while [ "$limit" -le 40000 ]; do
    if sh -c 'ulimit -v "$1" && exec "$2" --help' sh "$limit" "$binary" > /dev/null 2>&1; then
        started=$((started + 1))
        for case in example system; do
            if [ "$case" = example ]; then
                input=$example
                expected=$dir/example.out
            else
                input=$system
                expected=$solutions
            fi
            status=0
            sh -c 'ulimit -v "$1" && exec "$2" "$3"' sh "$limit" "$binary" "$input" \
                > "$dir/out" 2> "$dir/err" || status=$?
            if [ "$status" -eq 0 ] && cmp -s "$dir/out" "$expected" && cmp -s "$dir/err" "$dir/empty"; then
                continue
            fi
            if [ "$status" -eq 1 ] && cmp -s "$dir/out" "$dir/empty" &&
                cmp -s "$dir/err" "$dir/memory.err"; then
                continue
            fi
            echo "ulimit -v $limit, $case: status $status, stdout:" >&2
            head -c 2000 "$dir/out" >&2
            echo "stderr:" >&2
            head -c 2000 "$dir/err" >&2
            exit 1
        done
    fi
    limit=$((limit + 1000))
done
if [ "$started" -eq 0 ]; then
    echo "the help never ran below 40 MB" >&2
    exit 1
fi
