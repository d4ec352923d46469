#!/bin/sh
# offline-run in a real X server: its "Tracker" window and the tracker's
# debug windows open, and a screenshot of "Tracker" shows the green box on
# the object. The object of the generated sequence stands still, so the box
# belongs where the truth is whichever frame p paused on. The run is long
# enough that p still finds it running on a busy machine.
set -eu
bin=$1 tool=$2
work=$(mktemp -d)
. "$(dirname "$0")/x_session.sh"
start_x

"$tool" video "$work/v" --preset small --speed 0 --frames 800 > /dev/null
mkfifo "$work/stdin"
exec 4<> "$work/stdin"
cd "$work"
"$bin/offline-run" --tracker nalvex-hybrid v/seq < "$work/stdin" > "$work/offline.log" 2>&1 &
run=$!
started=$run

window=$(wait_window Tracker)
xdotool windowfocus --sync "$window" key p
wait_text "Press Return to continue..." "$work/offline.log"
for name in "Learning: Positive" "Learning: Negative"; do
    xdotool search --onlyvisible --name "^$name\$" > /dev/null || fail "no window '$name'"
done

# Every window opens at the screen's top-left corner: move "Tracker" clear of the others.
xdotool windowmove --sync "$window" 700 0
frame=$(frame_in_window "$window" 320 240)
shot "$window" "$work/tracker.png"
"$tool" green-box "$work/tracker.png" "$frame" 320 240 "$(head -n 1 v/truth.txt)" ||
    fail "no green box around the object in the screenshot of \"Tracker\""

printf '\n' >&4
wait_exit "$run" 60
[ "$status" -eq 0 ] || fail "offline-run ended with status $status"
