#!/bin/sh
# live in a real X server plays a video as it would be watched: a 100-frame
# video of 25 frames a second takes about 4 s (--fast: much less), both
# windows are the frame's own size, and the last frame stays on screen until a
# key unless --exit-at-end is given.
set -eu
bin=$1 tool=$2
work=$(mktemp -d)
. "$(dirname "$0")/x_session.sh"
start_x

frames=100
"$tool" video "$work/v" --preset small --size 640x480 --frames $frames > /dev/null
box=$(head -n 1 "$work/v/truth.txt")

ms() { echo $(($(date +%s%N) / 1000000)); }

# size WINDOW: window WINDOW is 640x480, as the frame.
size() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [ "$WIDTH" -eq 640 ] && [ "$HEIGHT" -eq 480 ] ||
        fail "window $1 is ${WIDTH}x$HEIGHT for 640x480 frames"
}

# play OPTIONS...: runs the video to its end with --exit-at-end, checks the
# "Tracker" window's size and every box line, and sets $took to the run's ms.
play() {
    rm -f "$work/boxes.txt"
    start=$(ms)
    "$bin/live" --tracker fenwix --video "$work/v/video.avi" --box "$box" --exit-at-end \
        --output "$work/boxes.txt" "$@" < /dev/null > "$work/live.log" 2>&1 &
    live=$!
    started=$live
    size "$(wait_window Tracker)"
    wait_exit "$live" 30
    took=$(($(ms) - start))
    [ "$status" -eq 0 ] || fail "live $* ended with status $status"
    [ "$(lines "$work/boxes.txt")" -eq $frames ] || fail "live $*: $(lines "$work/boxes.txt") boxes"
}

play
paced=$took
[ "$paced" -ge 3500 ] && [ "$paced" -le 8000 ] ||
    fail "$frames frames at 25 frames a second took $paced ms, not about 4 s"
play --fast
[ $((took * 2)) -lt "$paced" ] || fail "--fast took $took ms, the paced run $paced ms"

# Without --exit-at-end the last frame stays until a key.
"$bin/live" --tracker fenwix --video "$work/v/video.avi" --box "$box" --fast \
    < /dev/null > "$work/live.log" 2>&1 &
live=$!
started=$live
window=$(wait_window Tracker)
wait_text "End of the video: press a key" "$work/live.log"
sleep 0.5
running "$live" || fail "live ended at the last frame without a key"
xdotool windowfocus --sync "$window" key space
wait_exit "$live" 20
[ "$status" -eq 0 ] || fail "live ended with status $status after the key"

# The selection window too.
"$bin/live" --tracker fenwix --video "$work/v/video.avi" < /dev/null > "$work/live.log" 2>&1 &
live=$!
started=$live
window=$(wait_window WebcamInit)
size "$window"
xdotool windowfocus --sync "$window" key Escape
wait_exit "$live" 20
[ "$status" -eq 0 ] || fail "live ended with status $status after Escape"
