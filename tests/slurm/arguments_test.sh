#!/bin/bash
# slurm-trax-run refuses bad command lines before anything is submitted, with
# exit status 2 and a message saying what is wrong. Needs no cluster.
#   arguments_test.sh TRAX_RUN SCRIPTS_DIR
set -u
export TRAX_RUN=$1
script=$2/slurm-trax-run
work=$(mktemp -d "${TMPDIR:-/tmp}/slurm-arguments.XXXXXX") || exit 1
trap 'rm -rf -- "$work"' EXIT
failures=0

# expect MESSAGE ARGUMENT...: exit status 2, MESSAGE on standard error.
expect() {
    local says=$1 err status
    shift
    err=$("$script" "$@" 2>&1 > /dev/null)
    status=$?
    if [ $status -ne 2 ] || [[ "$err" != *"$says"* ]]; then
        echo "FAIL: slurm-trax-run $*: status $status, said: $err (wanted: $says)"
        failures=$((failures + 1))
    fi
}

expect "usage:" 3
expect "N must be a whole number" 0 "$work/r" -- "$work" -- tracker
expect "N must be a whole number" 3x "$work/r" -- "$work" -- tracker
expect "no -- between" 3 "$work/r" --time=5
expect "chooses the array" 3 "$work/r" --array=0-2 -- "$work" -- tracker
expect "no tracker command" 3 "$work/r" -- "$work"
expect "sets the output folders" 3 "$work/r" -- -o "$work/x" "$work" -- tracker
expect "sets the output folders" 3 "$work/r" -- --shard 1/2 "$work" -- tracker
expect "refuses the arguments" 3 "$work/r" -- "$work/missing" -- tracker
[ $failures -eq 0 ] && echo "passed"
