#!/bin/sh
# The solver on BINARY under address-space limits from below the smallest at which it loads
# up to 40 MB, on the bundled example EXAMPLE and on the larger SYSTEM (a search of half a
# second): at every limit a run prints what it prints without a limit with status 0 and
# nothing on standard error, or ends with "Error: memoria agotada en el calculo." and status
# 1, nothing on standard output; never by a signal. Where threads cannot start (a thread's
# stack is 8 MB of address space), the run goes on with fewer. A limit at which the dynamic
# loader itself cannot map the program's libraries (status 127) says nothing of the program.
set -eu
binary=$1
example=$2
system=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$binary" "$example" > "$dir/example.expected"
"$binary" "$system" > "$dir/system.expected"
printf 'Error: memoria agotada en el calculo.\n' > "$dir/memory.err"
: > "$dir/empty"
ran=0
limit=6000
while [ "$limit" -le 40000 ]; do
    for case in example system; do
        if [ "$case" = example ]; then input=$example; else input=$system; fi
        status=0
        sh -c 'ulimit -v "$1" && exec "$2" "$3"' sh "$limit" "$binary" "$input" \
            > "$dir/out" 2> "$dir/err" || status=$?
        # The program never ends with 127: that is the loader's ("error while loading shared
        # libraries", or "out of memory" while it relocates).
        if [ "$status" -eq 127 ] && cmp -s "$dir/out" "$dir/empty"; then
            continue
        fi
        ran=$((ran + 1))
        if [ "$status" -eq 0 ] && cmp -s "$dir/out" "$dir/$case.expected" &&
            cmp -s "$dir/err" "$dir/empty"; then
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
    if [ "$limit" -lt 12000 ]; then
        limit=$((limit + 100))
    else
        limit=$((limit + 2000))
    fi
done
if [ "$ran" -eq 0 ]; then
    echo "the program never loaded below 40 MB" >&2
    exit 1
fi
