#!/bin/sh
# live with the first ground-truth line of a shared benchmark sequence as its
# box, reading the sequence's numbered frames, gives every tracker kind's
# offline-run boxes (offline-run writes a box of area 4 or less as NaN). The
# first $3 frames (default 40) stand for the sequence, linked into a folder of
# their own.
set -eu
bin=$1 shared=$2 frames=${3:-40}
[ -f "$shared/groundtruth.txt" ] || { echo "SKIP: no sequence $shared"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
sequence=$work/seq
mkdir "$sequence"
head -n "$frames" "$shared/groundtruth.txt" > "$sequence/groundtruth.txt"
i=1
while [ $i -le "$frames" ]; do
    name=$(printf '%08d.jpg' $i)
    ln -s "$shared/$name" "$sequence/$name"
    i=$((i + 1))
done
cd "$work"
box=$(head -n 1 "$sequence/groundtruth.txt")
for kind in fenwix nalvex-hybrid nalvex; do
    "$bin/offline-run" --tracker $kind "$sequence" > offline.log 2>&1 || { cat offline.log; exit 1; }
    "$bin/live" --tracker $kind --video "$sequence/%08d.jpg" --box "$box" --output live.txt \
        > live.log 2>&1 || { cat live.log; exit 1; }
    awk -F, 'NR == FNR { offline[FNR] = $0; n = FNR; next }
        { a = offline[FNR]; same = a == $0 || (a == "NaN,NaN,NaN,NaN" && $3 * $4 <= 4) }
        !same { print "frame " FNR ": offline-run " a ", live " $0; bad = 1; exit }
        END { if (!bad && FNR != n) { print FNR " live lines for " n " frames"; bad = 1 }
              exit bad }' output.txt live.txt || { echo "$kind differs"; exit 1; }
done
