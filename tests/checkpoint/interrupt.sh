#!/bin/sh
# brenvik with BRENVIK_CHECKPOINT, the engine alone on one processor: stopped by SIGNAL once
# its state file holds a completed cut, it ends with STATUS and one line, leaving the file;
# run again, it resumes and prints what an uninterrupted run prints, and removes the file. A
# damaged state file is refused with a message and status 1. With LAUNCHER (mpirun and its
# arguments), every run of BINARY is started by it, and SIGNAL goes to the launcher.
# Usage: interrupt.sh BINARY WORK_DIR SIGNAL STATUS [LAUNCHER...]
set -u
binary=$1 work=$2 signal=$3 expected_status=$4
shift 4
rm -rf "$work" && mkdir -p "$work"
cd "$work" || exit 1
echo "1 2 3 4 5 -6 -7 -8 -9 -9 = 0, 9 -9 8 -7 6 -5 4 -3 2 -1 = 0." > system.eq
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
export BRENVIK_STRUCTURE=engine
fail() {
    echo "$1"
    exit 1
}

taskset -c "$cpu" "$@" "$binary" system.eq > whole.out 2> whole.err || fail "uninterrupted run failed"

BRENVIK_CHECKPOINT=state taskset -c "$cpu" "$@" "$binary" system.eq > first.out 2> first.err &
pid=$!
# Until the file holds a completed cut (the first state is that before any); at most 10 min.
tries=0
until grep -qs '^cuts [1-9]' state; do
    tries=$((tries + 1))
    [ "$tries" -lt 60000 ] || fail "no state file with a completed cut"
    kill -0 "$pid" 2> /dev/null || fail "the run ended before its state file had a cut"
    sleep 0.01
done
kill -"$signal" "$pid"
wait "$pid"
status=$?
expected="Error: calculo interrumpido; su estado queda en state."
[ "$status" = "$expected_status" ] || fail "status $status after SIG$signal: $(cat first.err)"
[ ! -s first.out ] || fail "standard output after SIG$signal"
[ "$(cat first.err)" = "$expected" ] || fail "stderr after SIG$signal: $(cat first.err)"
[ -f state ] || fail "no state file after SIG$signal"
cp state kept

BRENVIK_CHECKPOINT=state taskset -c "$cpu" "$@" "$binary" system.eq > second.out 2> second.err
status=$?
[ "$status" = 0 ] || fail "status $status on resuming, stderr: $(cat second.err)"
cmp -s second.out whole.out || fail "the resumed run printed other lines"
[ ! -s second.err ] || fail "stderr on resuming: $(cat second.err)"
[ ! -e state ] || fail "the state file is left after the structure"

# A byte of the state changed: refused, nothing on standard output, the file left.
sed '$!s/^\(-*\)1 /\12 /' kept > state
cmp -s state kept && fail "the damage changed nothing"
BRENVIK_CHECKPOINT=state "$@" "$binary" system.eq > third.out 2> third.err
status=$?
expected="Error: el fichero de estado state no es valido."
[ "$status" = 1 ] || fail "status $status on a damaged state file"
[ ! -s third.out ] || fail "standard output on a damaged state file"
[ "$(cat third.err)" = "$expected" ] || fail "stderr on a damaged state file: $(cat third.err)"
[ -f state ] || fail "the damaged state file is gone"

# Another system's state: refused.
cp kept state
echo "1 2 3 4 5 -6 -7 -8 -9 -9 = 0, 9 -9 8 -7 6 -5 4 -3 2 -2 = 0." > other.eq
BRENVIK_CHECKPOINT=state "$@" "$binary" other.eq > fourth.out 2> fourth.err
status=$?
expected="Error: el fichero de estado state no corresponde al sistema."
[ "$status" = 1 ] || fail "status $status on another system's state file"
[ "$(cat fourth.err)" = "$expected" ] || fail "stderr on another system's file: $(cat fourth.err)"
exit 0
