#!/bin/sh
# live without a display: with --box every tracker kind (nalvex through the
# sibling program) tracks a generated sequence and writes one box line per
# frame; without --box it says that selecting needs a display. Sources that
# cannot be opened, an unwritable output and bad arguments are clear errors.
set -eu
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
"$bin/seqgen" "$work/seq" --preset small --frames 8 > /dev/null
box=$(head -n 1 "$work/seq/groundtruth.txt")
cd "$work"

fail() { echo "$*"; cat log.txt; exit 1; }

for kind in fenwix nalvex-hybrid nalvex; do
    rm -f boxes.txt
    "$bin/live" --tracker $kind --video 'seq/%08d.jpg' --box "$box" --output boxes.txt \
        > log.txt 2>&1 || fail "$kind: status $?"
    [ "$(wc -l < boxes.txt)" -eq 8 ] || fail "$kind: $(wc -l < boxes.txt) box lines, expected 8"
    grep -Eqvx '[0-9]+,[0-9]+,[0-9]+,[0-9]+' boxes.txt && fail "$kind: a line is not x,y,w,h"
done

# expect STATUS TEXT COMMAND...: the command ends with STATUS and prints TEXT.
expect() {
    want=$1 text=$2
    shift 2
    got=0
    "$@" > log.txt 2>&1 < /dev/null || got=$?
    [ $got -eq "$want" ] || fail "$*: status $got, expected $want"
    grep -qF -- "$text" log.txt || fail "$*: no '$text'"
}
expect 1 "live: selecting the object with the mouse needs a display" \
    "$bin/live" --tracker fenwix --video 'seq/%08d.jpg'
expect 1 "live: cannot open video 'missing.avi'" \
    "$bin/live" --tracker fenwix --video missing.avi --box 1,1,10,10
expect 1 "live: cannot open video 'none/%08d.jpg'" \
    "$bin/live" --tracker nalvex --video 'none/%08d.jpg' --box 1,1,10,10
expect 1 "live: cannot open camera 7" "$bin/live" --tracker fenwix --camera 7 --box 1,1,10,10
expect 1 "live: cannot write missing/boxes.txt" \
    "$bin/live" --tracker fenwix --video 'seq/%08d.jpg' --box "$box" --output missing/boxes.txt
expect 1 "live: box 400,10,20,20 keeps less than 5x5 pixels inside the 320x240 frames" \
    "$bin/live" --tracker fenwix --video 'seq/%08d.jpg' --box 400,10,20,20
expect 2 "live: unknown tracker 'nonsense'" "$bin/live" --tracker nonsense --box 1,1,10,10
expect 2 "live: --box needs X,Y,W,H" "$bin/live" --tracker fenwix --box 1,1,0,10
expect 0 "KIND is one of: fenwix nalvex-hybrid nalvex" "$bin/live" --help
