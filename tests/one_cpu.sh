#!/bin/sh
# Runs the command on the first processor this process may run on, so that a search runs on
# one worker.
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
exec taskset -c "$cpu" "$@"
