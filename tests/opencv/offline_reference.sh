#!/bin/sh
# What the programs answer on the shared sequences that the tracker-interface
# tests compare with, each as a folder OUT/NAME/ (linked frames, ground truth):
# offline-run's boxes (offline-KIND.txt) on deer whole and the first 60 frames
# of coke, and the TraX programs' boxes through trax-run (trax-KIND.txt, one
# line per frame, the first "1") on the first 30 frames of bag, whose ground
# truth is a rotated polygon of fractional pixels. Writes no folder for a
# sequence the shared data lack.
set -eu
bin=$1 data=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
for entry in deer:71 coke:60 bag:30; do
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
        if [ "$name" = bag ]; then
            if ! "$bin/trax-run" -e noreset -o "$seq/trax-$kind" "$seq" -- "$bin/$kind" \
                    > "$seq/trax-$kind.log" 2>&1; then
                cat "$seq/trax-$kind.log"
                exit 1
            fi
            mv "$seq/trax-$kind/noreset/$name/${name}_001.txt" "$seq/trax-$kind.txt"
            continue
        fi
        if ! (cd "$seq" && env -u DISPLAY -u WAYLAND_DISPLAY "$bin/offline-run" --tracker "$kind" . \
                > "offline-$kind.log" 2>&1); then
            cat "$seq/offline-$kind.log"
            exit 1
        fi
        mv "$seq/output.txt" "$seq/offline-$kind.txt"
    done
done
