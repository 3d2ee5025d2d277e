#!/usr/bin/env bash
# The program in a real window under Xvfb: it opens its window, shows the loading pictures,
# runs frames on the show clock and ends with exit 0 on Escape; "wind" makes it windowed and
# "gamma 1.4" plus one numeric-pad plus gives the ramp for 1.5.
#
# Every wait is for an event (a line of the program's trace, an answer from the server), never
# for a length of time: on a busy machine each step only takes longer. A step that never comes
# is caught by the test's own timeout.
set -u
bin=$1
. "$(dirname "$0")/xvfb_session.sh"
xvfb_session 1024x768x24
export SDL_AUDIODRIVER=dummy

find_window() { window=$(xdotool search --name '^kestrane$' 2>/dev/null | head -1); [ -n "$window" ]; }
gamma_lines() { grep -c "gamma ramp for" "$1"; }
more_gamma_lines() { [ "$(gamma_lines "$1")" -gt "$2" ]; }

run_show() {  # run_show LOG KEYS ARGS...: starts the show, presses KEYS, then Escape
    local log=$1 keys=$2; shift 2
    "$bin" --trace "$@" 2>"$log" &
    local pid=$!
    window=""
    # Once a frame has run, the window is up and the message loop takes keys.
    if wait_until $pid grep -q "first frame presented" "$log" && wait_until $pid find_window; then
        for key in $keys; do
            local before
            before=$(gamma_lines "$log")
            xdotool key --window "$window" "$key"
            wait_until $pid more_gamma_lines "$log" "$before"
        done
        xdotool key --window "$window" Escape
    fi
    wait $pid
}

run_show "$work/windowed.log" "KP_Add" wind gamma 1.4
check "windowed exits 0 on Escape" [ $? -eq 0 ]
check "windowed mode" grep -q "window 800x600 windowed" "$work/windowed.log"
check "first loading picture" grep -q "loading picture 1 presented" "$work/windowed.log"
check "second loading picture" grep -q "loading picture 2 presented" "$work/windowed.log"
check "start-up steps timed" grep -qE \
    "start-up: window and device [0-9]+ ms, .*song [0-9]+ ms, .*total [0-9]+ ms to the first frame" "$work/windowed.log"
check "gamma 1.4 plus one step is 1.5" grep -q "gamma ramp for 1.5 " "$work/windowed.log"
check "frames ran" grep -qE "quit after [1-9][0-9]* frames" "$work/windowed.log"

run_show "$work/full.log" ""
check "full screen exits 0 on Escape" [ $? -eq 0 ]
check "full-screen mode" grep -q "window 800x600 full screen" "$work/full.log"

echo "window: $passes passed, $failures failed"
[ "$failures" -eq 0 ] || { cat "$work"/*.log >&2; exit 1; }
