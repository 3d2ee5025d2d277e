# Sourced by the window tests: a private Xvfb server, waits on events, and a tally of checks.
#   xvfb_session SCREEN TOOL...  skips the test (CTest's code 77) when a TOOL is missing, makes
#                                $work, starts Xvfb with SCREEN (e.g. 1024x768x24) and exports
#                                DISPLAY once the server takes clients. On exit the processes
#                                in $children and the server are stopped and $work is removed.
#   wait_until PID COMMAND...    runs COMMAND until it succeeds; fails if process PID ends first.
#   check NAME COMMAND...        counts COMMAND's success in $passes, its failure in $failures.

wait_until() {
    local pid=$1; shift
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
}

failures=0
passes=0
check() {
    local name=$1; shift
    if "$@"; then passes=$((passes + 1)); else echo "FAIL: $name" >&2; failures=$((failures + 1)); fi
}

children=""
xvfb_session() {
    local screen=$1; shift
    local tool
    for tool in Xvfb xdotool "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
    done
    work=$(mktemp -d)
    # Xvfb picks a free display number itself and writes it to descriptor 3, so that test runs
    # side by side never share (and tear down) each other's server.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    trap 'kill $children $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
    wait_until $xvfb [ -s "$work/display" ] ||
        { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=:$(head -1 "$work/display")
    # The display number is written before the server takes clients; wait until one gets through.
    wait_until $xvfb xdotool getmouselocation >/dev/null 2>&1 ||
        { echo "Xvfb on $DISPLAY ended"; cat "$work/xvfb.log"; exit 1; }
}
