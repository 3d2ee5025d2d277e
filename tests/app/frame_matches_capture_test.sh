#!/usr/bin/env bash
# A frame drawn on its own with --frame is the frame a capture draws at that moment, after the
# first scene's eye stops moving at 46.83 s and after each scene change; the capture starts
# earlier and plays continuously up to it.
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# from, to, frame number at 10 frames per second (show time n / 10 − 0.952381)
while read -r from to n; do
    t=$(awk -v n="$n" 'BEGIN { printf "%.9f", n / 10 - 0.952381 }')
    rm -rf "$work/cap"
    "$bin" --capture "$work/cap" --fps 10 --from "$from" --to "$to" >/dev/null 2>&1 ||
        { echo "FAIL: capture $from..$to"; failures=$((failures + 1)); continue; }
    "$bin" --frame "$t" --fps 10 --out "$work/frame.png" >/dev/null 2>&1 ||
        { echo "FAIL: --frame $t"; failures=$((failures + 1)); continue; }
    captured=$(printf "%s/cap/frame_%06d.png" "$work" "$n")
    if cmp -s "$captured" "$work/frame.png"; then
        echo "ok: --frame $t is capture frame $n"
    else
        echo "FAIL: --frame $t differs from capture frame $n"
        failures=$((failures + 1))
    fi
done <<'CASES'
45.9 47.1 478
60.5 61.1 620
91.0 91.6 924
144.6 145.2 1461
CASES
[ "$failures" -eq 0 ] && echo "4 passed, 0 failed" || { echo "$((4 - failures)) passed, $failures failed"; exit 1; }
