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
expect "sets the output folders" 3 "$work/r" -- --run-id x "$work" -- tracker

# The folder checks, before anything is queued; an sbatch that submits
# nothing lets the script get that far without a cluster.
mkdir -p "$work/bin" "$work/seqs/s"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/sbatch"
chmod +x "$work/bin/sbatch"
printf '1,1,2,2\n' > "$work/seqs/s/groundtruth.txt"
export PATH="$work/bin:$PATH"
mkdir "$work/used"
touch "$work/used/left-over"
expect "$work/used is not empty" 2 "$work/used" -- "$work/seqs" -- tracker
"$script" 2 "$work/run" -- "$work/seqs" -- tracker > /dev/null 2>&1  # records its arguments, then sbatch fails
expect "is not empty" 2 "$work/run" -- "$work/seqs" -- tracker
expect "was run with another N, folder or trax-run arguments" --resume 3 "$work/run" -- "$work/seqs" -- tracker
expect "was run with another N, folder or trax-run arguments" --resume 2 "$work/run" -- "$work/seqs" -- other
expect "was run with another N, folder or trax-run arguments" --resume 2 "$work/run" -- -e reset "$work/seqs" -- tracker
cd "$work/bin" || exit 1
expect "was run with another N, folder or trax-run arguments" --resume 2 "$work/run" -- "$work/seqs" -- tracker
cd - > /dev/null || exit 1
rm "$work/run/tasks/run-id"
expect "run-id is missing" --resume 2 "$work/run" -- "$work/seqs" -- tracker
[ $failures -eq 0 ] && echo "passed"
