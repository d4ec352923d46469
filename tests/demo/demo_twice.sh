#!/bin/sh
# The built-in example runs again where it ran before: its second run starts
# afresh and prints both trackers' tables, as the first did, in few lines, and
# draws its figure.
# Usage: demo_twice.sh DEMO_SCRIPT BUILD_DIR
set -eu
demo=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for run in 1 2; do
    if ! "$demo" "$build" > "run$run.txt" 2>&1; then
        echo "run $run of the example failed:"; cat "run$run.txt"; exit 1
    fi
    for tracker in fenwix nalvex-hybrid; do
        grep -q "^== $tracker\$" "run$run.txt" || { echo "run $run: no $tracker"; exit 1; }
    done
    [ "$(grep -c '^translate ' "run$run.txt")" = 2 ] || { echo "run $run: a table row is missing"; cat "run$run.txt"; exit 1; }
    [ "$(wc -l < "run$run.txt")" -lt 60 ] || { echo "run $run: more than 60 lines"; exit 1; }
    [ -s out/demo/plots/success.png ] || { echo "run $run: no figure"; exit 1; }
done
