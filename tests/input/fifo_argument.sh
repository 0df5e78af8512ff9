#!/bin/sh
# A FIFO named as the first argument is read once, in full, whenever its writer comes: the
# solver on BINARY reads the bundled example EXAMPLE through a FIFO, with writers that start at
# once or late, and must print the example's solutions every time. Further arguments, which
# are only checked, give a writer time to finish before they are.
set -eu
binary=$1
example=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
expected=$(printf ' 0  3  2 \n 4  0  1 ')
others=""
for i in $(seq 1 200); do
    others="$others $example"
done
for try in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    rm -f "$dir/system"
    mkfifo "$dir/system"
    delay=$(( try % 3 ))
    (sleep "0.0$delay"; cat "$example" > "$dir/system") &
    writer=$!
    status=0
    actual=$(timeout 20 "$binary" "$dir/system" $others 2> "$dir/stderr") || status=$?
    kill "$writer" 2> /dev/null || true
    wait "$writer" 2> /dev/null || true
    if [ "$status" -ne 0 ] || [ "$actual" != "$expected" ] || [ -s "$dir/stderr" ]; then
        echo "try $try: status $status, stdout:" >&2
        printf '%s\n' "$actual" >&2
        cat "$dir/stderr" >&2
        exit 1
    fi
done
