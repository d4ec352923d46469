#!/bin/sh
# What offline-run answers on the shared sequences that the tracker-interface
# tests compare with: deer whole and the first 60 frames of coke, each as a
# folder OUT/NAME/ (linked frames, ground truth) holding offline-KIND.txt per
# tracker. Writes no folder for a sequence the shared data lack.
set -eu
bin=$1 data=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
for entry in deer:71 coke:60; do
    name=${entry%%:*} frames=${entry##*:}
    [ -d "$data/$name" ] || continue
    seq="$out/$name"
    mkdir -p "$seq"
    i=1
    while [ "$i" -le "$frames" ]; do
        f=$(printf %08d.jpg "$i")
        ln -s "$data/$name/$f" "$seq/$f"
        i=$((i + 1))
    done
    head -n "$frames" "$data/$name/groundtruth.txt" > "$seq/groundtruth.txt"
    for kind in fenwix nalvex-hybrid nalvex; do
        if ! (cd "$seq" && env -u DISPLAY -u WAYLAND_DISPLAY "$bin/offline-run" --tracker "$kind" . \
                > "offline-$kind.log" 2>&1); then
            cat "$seq/offline-$kind.log"
            exit 1
        fi
        mv "$seq/output.txt" "$seq/offline-$kind.txt"
    done
done
