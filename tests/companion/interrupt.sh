#!/bin/sh
# brenvik-solve interrupted by SIGINT: status 130, nothing on standard output, one line on
# standard error. Usage: interrupt.sh BINARY SYSTEM WORK_DIR
set -u
binary=$1 system=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
"$binary" --threads=2 "$system" > "$work/out" 2> "$work/err" &
pid=$!
sleep 1
kill -INT "$pid"
wait "$pid"
status=$?
expected="brenvik-solve: interrupted; no solutions written"
if [ "$status" != 130 ] || [ -s "$work/out" ] || [ "$(cat "$work/err")" != "$expected" ]; then
    echo "status $status, stdout $(wc -c < "$work/out") bytes, stderr:"
    cat "$work/err"
    exit 1
fi
