#!/usr/bin/env bash
# The program in a real window under Xvfb: it opens its window, shows the loading pictures,
# runs frames on the show clock and ends with exit 0 on Escape; "wind" makes it windowed and
# "gamma 1.4" plus one numeric-pad plus gives the ramp for 1.5.
set -u
bin=$1
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
# Xvfb picks a free display number itself and writes it to descriptor 3, so that test runs
# side by side never share (and tear down) each other's server.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -1 "$work/display") SDL_AUDIODRIVER=dummy
# The display number is written before the server takes clients; wait until one gets through.
ready=0
for _ in $(seq 300); do
    xdotool getmouselocation >/dev/null 2>&1 && { ready=1; break; }
    sleep 0.1
done
[ "$ready" -eq 1 ] || { echo "Xvfb on $DISPLAY does not answer"; cat "$work/xvfb.log"; exit 1; }

failures=0
passes=0
check() {
    local name=$1; shift
    if "$@"; then passes=$((passes + 1)); else echo "FAIL: $name" >&2; failures=$((failures + 1)); fi
}

run_show() {  # run_show LOG KEYS ARGS...: starts the show, presses KEYS, then Escape
    local log=$1 keys=$2; shift 2
    "$bin" --trace "$@" 2>"$log" &
    local pid=$!
    local window=""
    for _ in $(seq 100); do
        window=$(xdotool search --name '^kestrane$' 2>/dev/null | head -1)
        [ -n "$window" ] && grep -q "audio" "$log" && break
        sleep 0.1
    done
    sleep 0.5  # let it run frames on the show clock
    for key in $keys; do xdotool key --window "$window" "$key"; sleep 0.2; done
    xdotool key --window "$window" Escape
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill $pid 2>/dev/null
    wait $pid
}

run_show "$work/windowed.log" "KP_Add" wind gamma 1.4
check "windowed exits 0 on Escape" [ $? -eq 0 ]
check "windowed mode" grep -q "window 800x600 windowed" "$work/windowed.log"
check "first loading picture" grep -q "loading picture 1 presented" "$work/windowed.log"
check "second loading picture" grep -q "loading picture 2 presented" "$work/windowed.log"
check "gamma 1.4 plus one step is 1.5" grep -q "gamma ramp for 1.5 " "$work/windowed.log"
check "frames ran" grep -qE "quit after [1-9][0-9]* frames" "$work/windowed.log"

run_show "$work/full.log" ""
check "full screen exits 0 on Escape" [ $? -eq 0 ]
check "full-screen mode" grep -q "window 800x600 full screen" "$work/full.log"

echo "window: $passes passed, $failures failed"
[ "$failures" -eq 0 ] || { cat "$work"/*.log >&2; exit 1; }
