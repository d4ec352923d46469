#!/bin/sh
# live in a real X server: closing the window in use ends the run, with a
# note and status 0, as Escape does. WINDOW is WebcamInit (closed while the
# operator selects) or Tracker (closed while tracking); HOW is wm-close (the
# window manager's close button: Qt hides the window) or destroy (another
# client destroys it, as `xdotool windowclose` does, and Qt never notices).
set -eu
bin=$1 tool=$2 name=$3 how=$4
work=$(mktemp -d)
. "$(dirname "$0")/x_session.sh"
start_x

# Long enough that the run is still going when the window closes.
frames=1200
"$tool" video "$work/v" --preset small --frames $frames > /dev/null
box=""
[ "$name" = Tracker ] && box="--box $(head -n 1 "$work/v/truth.txt")"
# shellcheck disable=SC2086
"$bin/live" --tracker fenwix --video "$work/v/video.avi" $box --output "$work/boxes.txt" \
    < /dev/null > "$work/live.log" 2>&1 &
live=$!
started=$live

window=$(wait_window "$name")
[ "$name" = Tracker ] && wait_lines "$work/boxes.txt" 0
# As an operator would, close the window a moment after it appears: live
# looks its windows up on the X server once they are shown.
sleep 0.5
case $how in
    wm-close) "$tool" wm-close "$window" ;;
    destroy) xdotool windowclose "$window" ;;
    *) fail "HOW is wm-close or destroy, not $how" ;;
esac
wait_exit "$live" 20
[ "$status" -eq 0 ] || fail "live ended with status $status after \"$name\" was closed"
grep -qF "The \"$name\" window was closed: the run ends" "$work/live.log" ||
    fail "no note that \"$name\" was closed"
[ "$(lines "$work/boxes.txt")" -lt $frames ] || fail "the run went on to the end of the video"
