#!/bin/sh
# live in a real X server: p in "Tracker" holds the run (no new box lines
# while it waits), Return on standard input resumes it, and Escape ends it
# before the end of the video with status 0.
set -eu
bin=$1 tool=$2
work=$(mktemp -d)
. "$(dirname "$0")/x_session.sh"
start_x

# Long enough that the run is still going when the key arrives; Escape ends it early.
frames=600
"$tool" video "$work/v" --preset small --frames $frames > /dev/null
mkfifo "$work/stdin"
exec 4<> "$work/stdin"
"$bin/live" --tracker nalvex-hybrid --video "$work/v/video.avi" --box "$(head -n 1 "$work/v/truth.txt")" \
    --output "$work/boxes.txt" < "$work/stdin" > "$work/live.log" 2>&1 &
live=$!
started=$live

window=$(wait_window Tracker)
xdotool windowfocus --sync "$window" key p
wait_text "Press Return to continue..." "$work/live.log"
held=$(lines "$work/boxes.txt")
[ "$held" -lt $frames ] || fail "the video ended before the pause"
sleep 1
[ "$(lines "$work/boxes.txt")" -eq "$held" ] || fail "boxes were written during the pause"

printf '\n' >&4
wait_lines "$work/boxes.txt" "$held"
xdotool windowfocus --sync "$window" key Escape
wait_exit "$live" 20
[ "$status" -eq 0 ] || fail "live ended with status $status after Escape"
[ "$(lines "$work/boxes.txt")" -lt $frames ] || fail "Escape did not end the run early"
