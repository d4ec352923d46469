#!/bin/sh
# live in a real X server: the object's box is dragged with the mouse in
# "WebcamInit" over the first frame of a generated video, from its top-left
# corner to its bottom-right one (forward) or the other way round (reverse),
# and confirmed with a key. The tracker then follows the object to the end of
# the video: status 0, and its boxes overlap the truth by 0.7 on average.
set -eu
bin=$1 tool=$2 kind=$3 direction=$4
work=$(mktemp -d)
. "$(dirname "$0")/x_session.sh"
start_x

"$tool" video "$work/v" --preset small --frames 60 > /dev/null
"$bin/live" --tracker "$kind" --video "$work/v/video.avi" --exit-at-end --output "$work/boxes.txt" \
    < /dev/null > "$work/live.log" 2>&1 &
live=$!
started=$live

window=$(wait_window WebcamInit)
frame=$(frame_in_window "$window" 320 240)
IFS=, read -r x y w h < "$work/v/truth.txt"
from=$(to_screen "$window" "$frame" "$x" "$y" 320 240)
to=$(to_screen "$window" "$frame" $((x + w)) $((y + h)) 320 240)
case $direction in
    forward) drag $from $to ;;
    reverse) drag $to $from ;;
    *) fail "direction is forward or reverse, not $direction" ;;
esac
xdotool windowfocus --sync "$window" key space

wait_exit "$live" 60
[ "$status" -eq 0 ] || fail "live ended with status $status"
"$tool" overlap "$work/boxes.txt" "$work/v/truth.txt" 0.7 ||
    fail "$kind does not follow the object selected by a $direction drag (first box $(head -n 1 "$work/boxes.txt"), truth $x,$y,$w,$h)"
