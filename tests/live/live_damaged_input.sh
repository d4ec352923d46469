#!/bin/sh
# live and offline-run without a display on damaged input: a frame that
# exists but cannot be decoded, in numbered images or inside a video file, is
# an error naming it (status 1) for live, while the end of a video is a normal
# end; offline-run stops where it stopped before but says why on standard
# error; and a box output that cannot be written is an error.
set -eu
bin=$1 tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
"$tool" video "$work/v" --preset small --frames 8 > /dev/null
cd "$work"
box=$(head -n 1 v/truth.txt)

fail() { echo "$*"; cat log.txt; exit 1; }

# run STATUS LINES COMMAND...: the command ends with STATUS, having written
# LINES lines to boxes.txt.
run() {
    want=$1 lines=$2
    shift 2
    rm -f boxes.txt
    got=0
    "$@" > log.txt 2>&1 < /dev/null || got=$?
    [ $got -eq "$want" ] || fail "$*: status $got, expected $want"
    [ "$(wc -l < boxes.txt)" -eq "$lines" ] || fail "$*: $(wc -l < boxes.txt) box lines, expected $lines"
}
# has TEXT: the last command printed TEXT.
has() { grep -qF -- "$1" log.txt || fail "no '$1'"; }

run 0 8 "$bin/live" --tracker fenwix --video v/video.avi --box "$box" --output boxes.txt

# The video cut 100 bytes into its fifth frame: its fifth frame chunk
# ("00dc") after the start of the frame list ("movi").
fifth=$(LC_ALL=C grep -boa -e movi -e 00dc v/video.avi | sed -n '/:movi$/,$p' | sed -n 6p | cut -d: -f1)
head -c $((fifth + 100)) v/video.avi > cut.avi
run 1 4 "$bin/live" --tracker fenwix --video cut.avi --box "$box" --output boxes.txt
has "live: video 'cut.avi': frame 5 of 8 cannot be read"

# Frame 5 of the images cut short (OpenCV cannot decode it), then missing.
head -c 100 v/seq/00000005.jpg > cut.jpg
mv cut.jpg v/seq/00000005.jpg
run 1 4 "$bin/live" --tracker fenwix --video 'v/seq/%08d.jpg' --box "$box" --output boxes.txt
has "live: frame file 'v/seq/00000005.jpg' cannot be decoded"

got=0
(cd v && "$bin/offline-run" --tracker fenwix seq > ../log.txt 2>&1 < /dev/null) || got=$?
[ $got -eq 0 ] || fail "offline-run: status $got"
[ "$(wc -l < v/output.txt)" -eq 4 ] || fail "offline-run: $(wc -l < v/output.txt) boxes, expected 4"
has "warning: frame file 'seq/00000005.jpg' cannot be decoded; the sequence ends before it"

rm v/seq/00000005.jpg
run 0 4 "$bin/live" --tracker fenwix --video 'v/seq/%08d.jpg' --box "$box" --output boxes.txt

got=0
"$bin/live" --tracker fenwix --video v/video.avi --box "$box" --output /dev/full > log.txt 2>&1 ||
    got=$?
[ $got -eq 1 ] || fail "--output /dev/full: status $got, expected 1"
has "live: cannot write the box of frame 1 to /dev/full: No space left on device"
