#!/bin/sh
# A faulty brenvik-structure: the answer of the real helper on the test's system (the file
# `answer` beside this script) spoiled as the file `fault` names. Its input is read and dropped.
dir=$(dirname "$0")
fault=$(cat "$dir/fault")
cat > /dev/null
rewrite() {
    awk -v fault="$fault" -v first="$(cat "$dir/first_solution")" -f "$dir/rewrite.awk" \
        "$dir/answer"
}
case "$fault" in
right) cat "$dir/answer" ;;
empty) printf 'brenvik-structure 1\nstructure dual\n0\n0\nend\n' ;;
silent) ;;
hanging_after_closing)
    cat "$dir/answer"
    exec > /dev/null
    exec sleep 3600
    ;;
hanging_silent) exec sleep 3600 ;;
endless_output)
    cat "$dir/answer"
    exec yes 1
    ;;
wrong_version) sed '1s/.*/brenvik-structure 2/' "$dir/answer" ;;
no_version) sed 1d "$dir/answer" ;;
*) rewrite ;;
esac
