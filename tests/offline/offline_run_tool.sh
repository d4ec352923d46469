#!/bin/sh
# offline-run runs every tracker kind, the nalvex loop through its sibling
# program, over a generated sequence: one output line per frame, exit 0.
set -eu
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/seqgen" "$work/seq" --preset small --frames 12 > /dev/null
cd "$work"
for kind in fenwix nalvex-hybrid nalvex; do
    rm -f output.txt
    "$bin/offline-run" --tracker "$kind" seq > log.txt 2>&1 || { cat log.txt; exit 1; }
    grep -q "Correct Frame: " log.txt || { echo "$kind: no statistics"; cat log.txt; exit 1; }
    lines=$(wc -l < output.txt)
    [ "$lines" -eq 12 ] || { echo "$kind: $lines result lines, expected 12"; exit 1; }
done
if "$bin/offline-run" --tracker nonsense seq > log.txt 2>&1; then
    echo "an unknown tracker was accepted"; exit 1
fi
