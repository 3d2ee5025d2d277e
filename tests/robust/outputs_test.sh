#!/usr/bin/env bash
# The program end to end with outputs that are not plain new files (devices, links, FIFOs,
# standard output, long names, a full disk, a directory of an earlier capture) and with
# requests beyond the show. Every run is short: a few frames, or the soundtrack alone.
set -u
bin=$1
work=$(mktemp -d)
mounted=""
cleanup() {
    [ -n "$mounted" ] && umount "$mounted"
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
passes=0
root=0
[ "$(id -u)" -eq 0 ] && root=1

check() {  # check NAME CONDITION...
    local name=$1; shift
    if "$@"; then passes=$((passes + 1)); else echo "FAIL: $name" >&2; failures=$((failures + 1)); fi
}
# The lines of standard error that are not progress lines ("5% (...)").
messages() { grep -v '^[0-9]*% (' "$work/err"; }
run() {  # run ARGS...: exit status in $status, standard error in $work/err
    env PATH="${RUN_PATH:-$PATH}" "$bin" "$@" >"$work/out" 2>"$work/err"
    status=$?
}
expect() {  # expect NAME CODE MESSAGE-FRAGMENT ARGS...: one message, that exit status
    local name=$1 code=$2 fragment=$3; shift 3
    run "$@"
    check "$name: exit $status, wanted $code" [ "$status" -eq "$code" ]
    if [ "$code" -ne 0 ]; then
        check "$name: one message" [ "$(messages | wc -l)" -eq 1 ]
        check "$name: message has '$fragment'" grep -qF -- "$fragment" "$work/err"
    fi
}
is_char_device() {  # is_char_device PATH MAJOR,MINOR
    [ -c "$1" ] && [ "$(stat -c '%t,%T' "$1")" = "$2" ]
}
no_partials() { [ -z "$(find "$work" -name '*.partial-*' -print -quit)" ]; }

export SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY

# 44-byte header and 6806100 frames of 4 bytes: the show plus a second at 44100 Hz.
wav_bytes=$((44 + 6806100 * 4))

# Devices, as root: a copy of /dev/null or /dev/full is written through, never replaced.
if [ "$root" -eq 1 ]; then
    mknod "$work/null" c 1 3
    mknod "$work/full" c 1 7
    expect "wav into a null device" 0 "" --wav "$work/null"
    check "null device stays a device after --wav" is_char_device "$work/null" 1,3
    expect "frame into a null device" 0 "" --frame 0.5 --out "$work/null"
    check "null device stays a device after --frame" is_char_device "$work/null" 1,3
    expect "wav into a full device" 74 "cannot write $work/full: No space left on device" \
        --wav "$work/full"
    check "full device stays a device after --wav" is_char_device "$work/full" 1,7
    expect "frame into a full device" 74 "No space left on device" --frame 0.5 --out "$work/full"
    check "full device stays a device after --frame" is_char_device "$work/full" 1,7
    if command -v ffmpeg >/dev/null 2>&1; then
        ln -s null "$work/null.mkv"
        expect "video into a null device" 0 "" --capture "$work/null.mkv" --fps 10 --to -0.5
        check "null device stays a device after a video" is_char_device "$work/null" 1,3
    fi
    check "devices leave no partial files" no_partials
else
    echo "skipped the device cases: making device nodes needs root"
fi
# /dev/full itself needs no root: written through, so the message is about writing.
expect "wav into /dev/full" 74 "cannot write /dev/full: No space left on device" --wav /dev/full

# A symbolic link: the link stays, its target gets the new file with the old permissions.
"$bin" --frame 0.5 --out "$work/plain.png" 2>/dev/null
printf old >"$work/target.png"
chmod 600 "$work/target.png"
ln -s target.png "$work/link.png"
expect "frame through a link" 0 "" --frame 0.5 --out "$work/link.png"
check "the link is still a link" [ -L "$work/link.png" ]
check "the target has the frame" cmp -s "$work/target.png" "$work/plain.png"
check "the target keeps its permissions" [ "$(stat -c %a "$work/target.png")" = 600 ]

# Standard output and a FIFO.
"$bin" --frame 0.5 --out - 2>"$work/err" >"$work/stdout.png"
check "frame to standard output exits 0" [ $? -eq 0 ]
check "frame to standard output is the same PNG" cmp -s "$work/stdout.png" "$work/plain.png"
check "frame to standard output says where" grep -q "standard output" "$work/err"
# A pipe cannot seek: the header announces the whole soundtrack from its first bytes (RIFF
# length at byte 4, data length at byte 40). Reading the header alone keeps the run short.
"$bin" --wav - 2>/dev/null | head -c 44 >"$work/header.wav"
header=$(od -An -tu4 -j4 -N4 "$work/header.wav"; od -An -tu4 -j40 -N4 "$work/header.wav")
check "wav to standard output announces the whole soundtrack" \
    [ "$(echo $header)" = "$((wav_bytes - 8)) $((wav_bytes - 44))" ]
mkfifo "$work/fifo"
cat "$work/fifo" >"$work/from_fifo" &
reader=$!
expect "frame into a FIFO" 0 "" --frame 0.5 --out "$work/fifo"
# A program that never opened the FIFO leaves its reader waiting.
if [ "$status" -ne 0 ] || [ ! -p "$work/fifo" ]; then kill $reader; fi
wait $reader
check "the FIFO's reader got the frame" cmp -s "$work/from_fifo" "$work/plain.png"
check "the FIFO is still a FIFO" [ -p "$work/fifo" ]

# Long names: 255 bytes is the limit of a name, 251 used to fail with the temporary suffix.
for length in 251 255; do
    name=$(printf "%0$((length - 4))d.png" 0)
    expect "frame named with $length bytes" 0 "" --frame 0.5 --out "$work/$name"
    check "frame named with $length bytes exists" cmp -s "$work/$name" "$work/plain.png"
done
check "long names leave no partial files" no_partials

# Stale frames: a second capture into the same directory clears the first one's files (and
# only those). First: show times 0 .. 0.5 at 30 fps are frames 29 .. 43 (0.952381 * 30 =
# 28.6, 1.452381 * 30 = 43.6); then -0.952381 .. -0.5 are frames 0 .. 13.
mkdir "$work/cap"
printf mine >"$work/cap/notes.txt"
printf mine >"$work/cap/frame_12.png"
expect "first capture" 0 "" --capture "$work/cap" --from 0 --to 0.5
expect "second capture" 0 "" --capture "$work/cap" --to -0.5
expected=$(printf 'frame_%06d.png\n' $(seq 0 13); printf '%s\n' frame_12.png notes.txt soundtrack.wav)
check "only the second capture's files and the user's remain" \
    [ "$(ls "$work/cap" | sort)" = "$(printf '%s\n' "$expected" | sort)" ]
# 14 frames / 30 fps * 44100 = 20580 frames of sound.
check "the soundtrack is the second capture's" \
    [ "$(stat -c %s "$work/cap/soundtrack.wav")" -eq $((44 + 20580 * 4)) ]

# Progress where standard error is not a terminal: a line every 5 %. 44 frames (0 .. 43) move
# 2.3 % each, so every step from 5 to 100 is printed once.
expect "capture with progress" 0 "" --capture "$work/prog" --to 0.5
check "twenty progress lines" [ "$(grep -c '^[0-9]*% (' "$work/err")" -eq 20 ]
check "first progress line" grep -qx '5% (3/44 frames)' "$work/err"
check "last progress line" grep -qx '100% (44/44 frames)' "$work/err"

# Names and ranges that are refused before anything is made.
expect "unknown video format" 64 ".mp4, .mkv or .webm" --capture "$work/out.avi"
check "unknown video format makes nothing" [ ! -e "$work/out.avi" ]
mkdir "$work/frames.v2"
expect "an existing directory with a dot" 0 "" --capture "$work/frames.v2" --to -0.9
check "the directory got the frame" [ -f "$work/frames.v2/frame_000000.png" ]
expect "range past the show" 64 "from -0.952381 to 152.380952, not 1e300" \
    --capture "$work/far" --from 0 --to 1e300 --fps 1
check "range past the show makes nothing" [ ! -e "$work/far" ]
expect "frame past the show" 64 "from -0.952381 to 152.380952" --frame 1e300 --out "$work/f.png"
expect "song with a frame" 64 "--song belongs to" --frame 1 --out "$work/f.png" --song /dev/null
expect "song with textures" 64 "--song belongs to" --textures "$work/t" --song /dev/null
expect "endless song file" 65 "larger than 16777216 bytes" --wav "$work/z.wav" --song /dev/zero
check "endless song file leaves nothing" [ ! -e "$work/z.wav" ]
check "refusals leave no partial files" no_partials

# A full disk while writing textures: none of them appear, and there is one message.
if [ "$root" -eq 1 ] && mkdir "$work/small" && mount -t tmpfs -o size=1m tmpfs "$work/small"; then
    mounted="$work/small"
    expect "textures on a full disk" 74 "No space left on device" --textures "$work/small/tex"
    check "no texture of the run is left" [ -z "$(ls -A "$work/small")" ]
    mkdir "$work/small/kept"
    printf mine >"$work/small/kept/notes.txt"
    expect "textures on a full disk, into a directory" 74 "No space left on device" \
        --textures "$work/small/kept"
    check "only the user's file is left" [ "$(ls -A "$work/small/kept")" = notes.txt ]
else
    echo "skipped the full-disk case: mounting a small file system needs root"
fi

echo "outputs: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
