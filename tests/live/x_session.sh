# Helpers of the tests that run programs in a real X server, sourced by them.
# The caller sets $bin (the build's programs folder, bin/), $tool (this
# folder's live_test_tool) and $work (a fresh temporary folder); start_x
# installs the EXIT trap that stops every process listed in $started and the
# X server, and removes $work.

started=""
xvfb_pid=""

fail() {
    echo "$*" >&2
    for log in "$work"/*.log; do
        [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
    done
    exit 1
}

cleanup() {
    for pid in $started $xvfb_pid; do kill "$pid" 2> /dev/null || true; done
    for pid in $started $xvfb_pid; do wait "$pid" 2> /dev/null || true; done
    rm -rf "$work"
}

# Starts a private Xvfb on a free display, with its screen mirrored in the
# file $work/fb/Xvfb_screen0, and exports DISPLAY. Exits 77 (the tests' skip
# code) when Xvfb cannot start.
start_x() {
    trap cleanup EXIT
    trap 'exit 1' HUP INT TERM
    if ! command -v Xvfb > /dev/null; then
        echo "SKIP: Xvfb is not installed (scripts/install-deps installs it)"
        exit 77
    fi
    command -v xdotool > /dev/null || fail "xdotool is not installed (scripts/install-deps installs it)"
    mkdir "$work/fb" "$work/xdg"
    chmod 700 "$work/xdg"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -fbdir "$work/fb" -nolisten tcp \
        3> "$work/display" 2> "$work/xvfb.txt" &
    xvfb_pid=$!
    tries=0
    # The number is complete with its newline (":1" may still become ":10").
    until [ -s "$work/display" ] && [ "$(wc -l < "$work/display")" -ge 1 ]; do
        if ! running "$xvfb_pid" || [ $tries -ge 400 ]; then
            echo "SKIP: Xvfb could not start:"
            cat "$work/xvfb.txt"
            exit 77
        fi
        tries=$((tries + 1))
        sleep 0.05
    done
    DISPLAY=":$(head -n 1 "$work/display")"
    XDG_RUNTIME_DIR="$work/xdg"
    export DISPLAY XDG_RUNTIME_DIR
    # Programs started from here on find the server answering.
    tries=0
    until xdotool getdisplaygeometry > /dev/null 2>&1; do
        [ $tries -lt 400 ] || fail "the X server on $DISPLAY does not answer"
        tries=$((tries + 1))
        sleep 0.05
    done
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

# True while process $1 runs (a finished child that was not waited for yet
# still exists, as a zombie).
running() {
    state=$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null | cut -c 1)
    [ -n "$state" ] && [ "$state" != Z ]
}

# Waits up to $2 seconds for process $1 to end; sets $status to its exit status.
wait_exit() {
    tries=0
    while running "$1"; do
        [ $tries -lt $(($2 * 20)) ] || fail "process $1 still runs after $2 s"
        tries=$((tries + 1))
        sleep 0.05
    done
    status=0
    wait "$1" || status=$?
}

# Waits up to 20 s until file $2 holds the text $1.
wait_text() {
    tries=0
    until grep -qF -- "$1" "$2" 2> /dev/null; do
        [ $tries -lt 400 ] || fail "no '$1' in $2 after 20 s"
        tries=$((tries + 1))
        sleep 0.05
    done
}

# Waits up to 20 s until file $1 has more than $2 lines.
wait_lines() {
    tries=0
    until [ "$(lines "$1")" -gt "$2" ]; do
        [ $tries -lt 400 ] || fail "$1 stays at $2 lines for 20 s"
        tries=$((tries + 1))
        sleep 0.05
    done
}

lines() { if [ -f "$1" ]; then wc -l < "$1"; else echo 0; fi; }

# Prints the id of the visible window named exactly $1, waiting up to 20 s.
wait_window() {
    tries=0
    while :; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return; }
        [ $tries -lt 400 ] || fail "no window named '$1' after 20 s"
        tries=$((tries + 1))
        sleep 0.05
    done
}

# Saves window $1 as the PNG image $2, cut out of the screen mirror; sets
# X, Y, WIDTH and HEIGHT to the window's geometry.
shot() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    "$tool" shot "$work/fb/Xvfb_screen0" "$X,$Y,$WIDTH,$HEIGHT" "$2"
}

# Prints where window $1 shows a $2 x $3 frame (x,y,w,h inside the window;
# the window may scale it), waiting up to 20 s for it to be drawn.
frame_in_window() {
    tries=0
    until shot "$1" "$work/find.png" && "$tool" image-rect "$work/find.png" "$2" "$3"; do
        [ $tries -lt 400 ] || fail "window $1 shows no $2x$3 frame after 20 s"
        tries=$((tries + 1))
        sleep 0.05
    done
}

# Prints the screen point "x y" of the frame pixel ($3, $4) in window $1,
# which shows the $5 x $6 frame at $2 (as frame_in_window prints it).
to_screen() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$2" | awk -F, -v X="$X" -v Y="$Y" -v px="$3" -v py="$4" -v fw="$5" -v fh="$6" \
        '{ printf "%d %d\n", X + $1 + (px + 0.5) * $3 / fw, Y + $2 + (py + 0.5) * $4 / fh }'
}

# Drags with the left button from screen point ($1, $2) to ($3, $4).
drag() {
    xdotool mousemove --sync "$1" "$2" mousedown 1 \
        mousemove --sync $((($1 + $3) / 2)) $((($2 + $4) / 2)) \
        mousemove --sync "$3" "$4" mouseup 1
}
