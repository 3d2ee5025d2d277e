#!/usr/bin/env bash
# The program end to end without a display: offline rendering and the errors a user can cause.
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

check() {  # check NAME CONDITION...
    local name=$1; shift
    if "$@"; then passes=$((passes + 1)); else echo "FAIL: $name" >&2; failures=$((failures + 1)); fi
}
expect_exit() {  # expect_exit NAME CODE MESSAGE-FRAGMENT ARGS...
    local name=$1 code=$2 fragment=$3; shift 3
    env PATH="${RUN_PATH:-$PATH}" "$bin" "$@" >"$work/out" 2>"$work/err"
    local got=$?
    check "$name: exit $got, wanted $code" [ "$got" -eq "$code" ]
    check "$name: message" grep -qF -- "$fragment" "$work/err"
    # Progress lines ("5% (...)") may come before the message; nothing else may.
    check "$name: one line" [ "$(grep -vc '^[0-9]*% (' "$work/err")" -eq 1 ]
}
no_leftovers() { [ -z "$(find "$work" -name '*.partial-*' -print -quit)" ]; }

export SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY

# Capture into a directory: the frames for show times -0.952381 .. 3 at 30 fps and their sound.
"$bin" --capture "$work/cap" --fps 30 --to 3 2>"$work/err"
check "capture exits 0" [ $? -eq 0 ]
check "capture writes 119 frames" [ "$(ls "$work/cap" | grep -c '^frame_.*\.png$')" -eq 119 ]
check "capture frames are numbered from 0" [ -f "$work/cap/frame_000000.png" ] && [ -f "$work/cap/frame_000118.png" ]
# 119 frames / 30 fps * 44100 = 174930 frames of 4 bytes after a 44-byte header.
check "capture WAV length" [ "$(stat -c %s "$work/cap/soundtrack.wav")" -eq $((44 + 174930 * 4)) ]
check "capture summary" grep -q "119 frames" "$work/err"

"$bin" --frame 1 --out "$work/f.png" --trace 2>"$work/err"
check "frame exits 0" [ $? -eq 0 ]
check "frame traces the time of each start-up step" grep -qE \
    "start-up: device [0-9]+ ms, .*show [0-9]+ ms, .*warm-up frames [0-9]+ ms, .*total [0-9]+ ms to the first frame" "$work/err"
check "frame is an 800x600 PNG" [ "$(od -An -tx1 -j16 -N8 "$work/f.png" | tr -d ' \n')" = "0000032000000258" ]

# Finer pictures, and pictures fitted into frames for video sites.
png_size() { od -An -tx1 -j16 -N8 "$1" | tr -d ' \n'; }
"$bin" --frame 1 --scale 2 --out "$work/f2.png" 2>/dev/null
check "scale 2 frame exits 0" [ $? -eq 0 ]
check "scale 2 frame is 1600x1200" [ "$(png_size "$work/f2.png")" = "00000640000004b0" ]
"$bin" --frame 1 --scale 2 --size 1920x1080 --out "$work/f3.png" 2>/dev/null
check "sized frame exits 0" [ $? -eq 0 ]
check "sized frame is 1920x1080" [ "$(png_size "$work/f3.png")" = "0000078000000438" ]
"$bin" --capture "$work/capsized" --to -0.9 --size 333x250 2>/dev/null
check "sized capture exits 0" [ $? -eq 0 ]
check "sized capture frames are 333x250" [ "$(png_size "$work/capsized/frame_000000.png")" = "0000014d000000fa" ]

"$bin" --wav "$work/s.wav" 2>/dev/null
check "wav exits 0" [ $? -eq 0 ]
check "wav covers the show plus a second" [ "$(stat -c %s "$work/s.wav")" -eq $((44 + 6806100 * 4)) ]

"$bin" --textures "$work/tex" 2>/dev/null
check "textures exits 0" [ $? -eq 0 ]
check "textures writes every texture" [ "$(ls "$work/tex" | grep -c '\.png$')" -eq 24 ]
check "textures are named after their members" [ -f "$work/tex/titleTexture.png" ]

expect_exit "unknown option" 64 "unknown option '--bogus'" --bogus
expect_exit "missing value" 64 "--capture needs a value" --capture
expect_exit "malformed value" 64 "--fps needs a number" --capture "$work/x" --fps fast
expect_exit "scale too large" 64 "--scale needs a whole number from 1 to 4" --frame 1 --out "$work/x.png" --scale 5
expect_exit "scale not whole" 64 "--scale needs a whole number" --frame 1 --out "$work/x.png" --scale 1.5
expect_exit "size without height" 64 "--size needs WIDTHxHEIGHT" --frame 1 --out "$work/x.png" --size 1920
expect_exit "size too small" 64 "--size needs WIDTHxHEIGHT from 16x16" --frame 1 --out "$work/x.png" --size 8x8
expect_exit "size too large" 64 "--size needs WIDTHxHEIGHT" --capture "$work/x" --size 8000x4000
expect_exit "scale with play" 64 "belong to --capture and --frame" --scale 2
expect_exit "size with wav" 64 "belong to --capture and --frame" --wav "$work/x.wav" --size 640x480
expect_exit "odd size for video" 64 "even width and height" --capture "$work/v.mp4" --size 1921x1080
check "odd size leaves nothing" [ ! -e "$work/v.mp4" ]
expect_exit "no display" 69 "--capture" wind
expect_exit "unwritable frame" 73 "cannot create $work/nodir/f.png" --frame 1 --out "$work/nodir/f.png"
check "unwritable frame leaves nothing" [ ! -e "$work/nodir" ]
touch "$work/plainfile"
expect_exit "capture into a file" 73 "not a directory" --capture "$work/plainfile"
expect_exit "capture under a missing parent" 73 "cannot create directory" --capture "$work/no/such"
expect_exit "textures into a file" 73 "plainfile" --textures "$work/plainfile"
expect_exit "unwritable wav" 73 "cannot create" --wav "$work/nodir/s.wav"
# A video name without ffmpeg is refused before any work.
RUN_PATH=/nonexistent expect_exit "no ffmpeg" 69 "ffmpeg" --capture "$work/v.mp4"
check "no ffmpeg leaves nothing" [ ! -e "$work/v.mp4" ]
check "no partial files" no_leftovers

# ffmpeg that fails: nothing is left under the video's name.
mkdir -p "$work/fakebin"
printf '#!/bin/sh\ncat >/dev/null\nexit 3\n' >"$work/fakebin/ffmpeg"
chmod +x "$work/fakebin/ffmpeg"
RUN_PATH="$work/fakebin:$PATH" expect_exit "ffmpeg fails" 70 "ffmpeg failed" --capture "$work/v.mp4" --to -0.5
check "failed video leaves nothing" [ ! -e "$work/v.mp4" ]
check "failed video leaves no partial files" no_leftovers

if command -v ffmpeg >/dev/null 2>&1; then
    "$bin" --capture "$work/v.mp4" --fps 10 --to 0 2>/dev/null
    check "video exits 0" [ $? -eq 0 ]
    check "video exists" [ -s "$work/v.mp4" ]
    check "video leaves no partial files" no_leftovers
    "$bin" --capture "$work/v2.mp4" --fps 10 --to -0.5 --size 640x360 2>/dev/null
    check "sized video exits 0" [ $? -eq 0 ]
    if command -v ffprobe >/dev/null 2>&1; then
        check "sized video is 640x360" [ "$(ffprobe -v error -select_streams v:0 \
            -show_entries stream=width,height -of csv=p=0 "$work/v2.mp4")" = "640,360" ]
    fi
fi

echo "cli: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
