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

# The dataset runner: --tracker nalvex must run the stand-alone loop. On a
# low-texture sequence the keypoint tracker alone finds nothing, and the hybrid
# is carried by its flow fallback, so the two kinds' accuracies differ. Each
# kind's dataset run scores as its folder run does.
"$bin/seqgen" "$work/ds/low" --preset lowtexture --frames 30 > /dev/null
accuracy_of_folder_run() {
    "$bin/offline-run" --tracker "$1" ds/low < /dev/null > log.txt 2>&1 || { cat log.txt; exit 1; }
    sed -n 's/^Mean accuracy: //p' log.txt
}
for kind in fenwix nalvex-hybrid nalvex; do
    folder=$(accuracy_of_folder_run "$kind")
    rm -f "results-$kind.txt"
    "$bin/offline-run" --tracker "$kind" --dataset ds low --results "results-$kind.txt" \
        < /dev/null > log.txt 2>&1 || { echo "$kind: dataset run failed"; cat log.txt; exit 1; }
    line=$(grep "^low: " "results-$kind.txt")
    [ "$line" = "low: $folder" ] || { echo "$kind: '$line' after a folder run of $folder"; exit 1; }
    grep -q "FINAL MEAN ACCURACY: .*, over 1 datasets" "results-$kind.txt" ||
        { echo "$kind: no final line"; cat "results-$kind.txt"; exit 1; }
done
[ "$(grep '^low: ' results-nalvex.txt)" != "$(grep '^low: ' results-nalvex-hybrid.txt)" ] ||
    { echo "nalvex and nalvex-hybrid scored alike: the same loop ran"; exit 1; }

# A missing sequence ends the run with status 1; the lines so far stay.
if "$bin/offline-run" --tracker fenwix --dataset ds low absent --results missing.txt \
    < /dev/null > log.txt 2>&1; then
    echo "a missing sequence ended with status 0"; exit 1
fi
grep -q "Groundtruth could not be opened \[ds/absent/groundtruth.txt\]" log.txt ||
    { echo "no fatal message"; cat log.txt; exit 1; }
grep -q "^low: " missing.txt || { echo "the first sequence's line was lost"; exit 1; }
if "$bin/offline-run" --tracker fenwix --results r.txt ds/low > log.txt 2>&1; then
    echo "--results without --dataset was accepted"; exit 1
fi
