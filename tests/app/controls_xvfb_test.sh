#!/usr/bin/env bash
# The play controls in a real window under Xvfb, with the music going to a file (SDL's disk
# audio driver): Space pauses (the screen holds still, the music is silent) and resumes where it
# stopped; Right twice from 56 s crosses into the second scene, Left goes back, Home starts over,
# F switches to full screen with the picture pillarboxed on a 16:9 screen (and back), Escape ends
# the show.
# After every jump the music the device played from the cut on is compared, sample for sample,
# with the song as --wav renders it at the moment the picture went to.
#
# Every wait is for an event (a line of the program's trace, the audio file growing), never for a
# length of time, except the one second the pause must hold still for.
set -u
bin=$1
. "$(dirname "$0")/xvfb_session.sh"
xvfb_session 1280x720x24 xwd python3
pid=""
wm=""
# Full screen needs a window manager to carry it out; without one only the program's side of F
# is checked. evilwm needs a font name that the bare server has.
if command -v evilwm >/dev/null 2>&1; then
    evilwm -fn fixed >"$work/wm.log" 2>&1 &
    wm=$!
    children="$wm"
else
    echo "note: evilwm is not installed, the full-screen picture is not checked"
fi

# The song as the offline renderer makes it: 44 bytes of header, then 4 bytes a frame.
"$bin" --wav "$work/song.wav" 2>/dev/null || { echo "FAIL: --wav"; exit 1; }

log=$work/play.log
audio=$work/output.raw
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$audio "$bin" --trace wind --from 56 2>"$log" &
pid=$!
children="$wm $pid"
count() { grep -c "$1" "$log"; }
more_lines() { [ "$(count "$1")" -gt "$2" ]; }
# press KEY PATTERN: presses KEY and waits for one more trace line matching PATTERN.
press() {
    local before
    before=$(count "$2")
    xdotool key --window "$window" "$1"
    wait_until $pid more_lines "$2" "$before" || { echo "FAIL: no '$2' after $1" >&2; exit 1; }
}
# last PATTERN: the last trace line matching PATTERN; num LINE N: the Nth number in LINE.
last() { grep "$1" "$log" | tail -1; }
num() { grep -oE -- '-?[0-9]+(\.[0-9]+)?' <<<"$1" | sed -n "$2p"; }
find_window() { window=$(xdotool search --name '^kestrane$' 2>/dev/null | head -1); [ -n "$window" ]; }
audio_has() { [ -f "$audio" ] && [ "$(stat -c %s "$audio")" -ge "$1" ]; }
shot() { xwd -root -silent >"$1"; }
fills_screen() { xdotool getwindowgeometry "$window" | grep -q "Geometry: 1280x720"; }
# pillarboxed: the screen shows the picture 960 pixels wide between two black bars of 160.
pillarboxed() {
    shot "$work/full.xwd"
    python3 - "$work/full.xwd" <<'EOF'
import struct, sys
d = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", d[:100])
header, width, height, line, ncolors = h[0], h[4], h[5], h[12], h[19]
pixels, step = d[header + 12 * ncolors:], line // width
def black(x):
    return all(pixels[y * line + x * step : y * line + x * step + 3] == b"\0\0\0"
               for y in range(0, height, 4))
columns = [x for x in range(0, width, 4) if not black(x)]
sys.exit(0 if width == 1280 and columns and columns[0] >= 160 and columns[-1] < 1120
         and columns[-1] - columns[0] > 900 else 1)
EOF
}

wait_until $pid grep -q "first frame presented" "$log" && wait_until $pid find_window ||
    { echo "FAIL: the show did not start"; cat "$log"; exit 1; }
check "play starts at --from" grep -q "playing from show time 56.00 s" "$log"

# SDL's audio thread may write some silence before playback starts: output frame 0 is where
# the song's frame at 56 s first appears in the file.
start_frame=$(python3 -c "print(round((56 + 0.952381) * 44100 / 128) * 128)")
# Looked for as soon as the file grows, so that the pause comes while the first scene's
# picture is still bright.
find_lead() {
    lead=$(python3 - "$work/song.wav" "$audio" "$start_frame" <<'EOF'
import sys
song, out, first = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), int(sys.argv[3])
at = out.find(song[44 + 4 * first : 44 + 4 * (first + 2048)])
print(at if at >= 0 and at % 4 == 0 else -1)
EOF
)
    [ "$lead" -ge 0 ]
}
lead=-1
wait_until $pid find_lead
check "the music starts at the song's 56 s" [ "$lead" -ge 0 ]

# music_at OUTPUT_FRAME SONG_FRAME [NEXT_CUT]: after the fade in, the output plays the song from
# there, for 8192 frames or up to where the next cut's fade out begins, whichever comes first.
fade=256
span=8192
music_at() {
    local q=$(($1 + fade)) s=$(($2 + fade)) n=$span
    if [ $# -ge 3 ] && [ $(($3 - fade - q)) -lt $n ]; then n=$(($3 - fade - q)); fi
    [ "$n" -ge 1024 ] || { echo "only $n frames between two cuts" >&2; return 1; }
    audio_has $((lead + 4 * (q + n))) || return 1
    cmp -s -n $((4 * n)) -i $((lead + 4 * q)):$((44 + 4 * s)) "$audio" "$work/song.wav"
}
near() { python3 -c "import sys; sys.exit(0 if abs($1 - ($2)) <= $3 else 1)"; }
below() { python3 -c "import sys; sys.exit(0 if $1 < $2 else 1)"; }

# The keys, one after the other, each once the trace shows the last one took effect; the checks
# come after the show has ended, so that they take none of its time.
# A busy machine may still be drawing the first frame when the music has started: pause once
# the screen shows it.
# not_black XWD: the lower part of the screenshot is not almost all zero bytes.
not_black() {
    python3 -c "import sys
d = open('$1', 'rb').read()
sys.exit(0 if d[-1000000:].count(0) < 990000 else 1)"
}
screen_drawn() { shot "$work/drawn.xwd" && not_black "$work/drawn.xwd"; }
wait_until $pid screen_drawn || { echo "FAIL: nothing drawn before the show ended" >&2; exit 1; }
# same_picture A B: two screenshots show the same pixels. The colour map stored ahead of them
# is left out: on a loaded machine it was seen to change between two screenshots of a picture
# that stood still.
same_picture() {
    python3 -c "import struct, sys
def pixels(path):
    d = open(path, 'rb').read()
    header, colours = struct.unpack('>I', d[0:4])[0], struct.unpack('>I', d[76:80])[0]
    return d[header + 12 * colours:]
sys.exit(0 if pixels('$1') == pixels('$2') else 1)"
}
press space "kestrane: pause at"
# A frame drawn just before the key may reach the screen a moment after the trace: the first
# screenshot is the one two in a row agree on, and the one a second later must still agree.
for attempt in $(seq 20); do
    shot "$work/paused1.xwd"
    sleep 0.2
    shot "$work/paused0.xwd"
    same_picture "$work/paused1.xwd" "$work/paused0.xwd" && break
done
sleep 1
shot "$work/paused2.xwd"
pause=$(last "kestrane: pause at")
press space "first frame after the resume"
resume=$(last "kestrane: resume at")
resumed=$(last "first frame after the resume")
jumps=()
for key in Right Right Left; do
    press $key "first frame after the seek"
    jumps+=("$key|$(last "seek to")|$(last "first frame after the seek")")
done
press f "first frame after the resize"
# The window manager resizes the window a moment later; the next frame fills the screen. The
# screenshots are repeated a bounded number of times, enough for a few frames to come.
if [ -n "$wm" ]; then
    wait_until $pid fills_screen
    boxed=1
    for attempt in $(seq 50); do pillarboxed && { boxed=0; break; }; done
fi
press f "full screen off"
press Home "first frame after the seek"
jumps+=("Home|$(last "seek to")|$(last "first frame after the seek")")
# The music after the last cut must be in the file before the show ends.
home_out=$(num "$(last "seek to")" 3)
wait_until $pid audio_has $((lead + 4 * (home_out + fade + span)))
xdotool key --window "$window" Escape
wait $pid
check "exits 0 on Escape" [ $? -eq 0 ]
pid=""
children="$wm"

# Pause: two screenshots a second apart are the same, the device played silence, and play went
# on with the song where the pause cut it.
check "paused picture holds still" same_picture "$work/paused1.xwd" "$work/paused2.xwd"
check "paused picture is not black" not_black "$work/paused1.xwd"
pause_out=$(num "$pause" 2)
resume_out=$(num "$resume" 3)
check "resume continues the song where the pause cut it" \
    [ "$(num "$resume" 2)" = "$(num "$pause" 3)" ]
# SDL's disk driver keeps time by sleeping, so on a busy machine it plays a little slower than the
# clock: the picture and the music part by up to a few per cent between controls. Each control
# brings the picture back to the music.
check "resumed picture is where the music resumes" \
    near "$(num "$resumed" 1)" "$(num "$resume" 1)" 0.05
check "silence while paused" \
    cmp -s -n $((4 * (resume_out - pause_out))) -i $((lead + 4 * pause_out)):0 "$audio" /dev/zero
# The output frame of every later cut, in order: each stretch of music ends where the next begins.
cuts=()
for j in "${jumps[@]}"; do IFS='|' read -r _ seek _ <<<"$j"; cuts+=("$(num "$seek" 3)"); done
check "music after the resume" music_at "$resume_out" "$(num "$resume" 2)" "${cuts[0]}"

# Each jump: the song frame of the cut is the target's, the next frame shows the target, the
# picture and the music were at the same moment then, and the output after the cut is the song
# from the target.
targets=()
i=0
for j in "${jumps[@]}"; do
    i=$((i + 1))
    IFS='|' read -r key seek frame <<<"$j"
    target=$(num "$seek" 1) song=$(num "$seek" 2) out=$(num "$seek" 3)
    shown=$(num "$frame" 1) music=$(num "$frame" 2)
    targets+=("$target")
    check "$key: the song frame is the target's" near "$song / 44100 - 0.952381" "$target" 0.01
    # The picture starts a few milliseconds before the cut, plus the time the jump took.
    check "$key: the frame shows the target" near "$shown" "$target + 0.95" 1.0
    check "$key: picture and music in step" near "$shown" "$music" 0.1
    check "$key: the music plays from the target" music_at "$out" "$song" ${cuts[$i]:+"${cuts[$i]}"}
done
check "two jumps of 5 s" below "${targets[0]} + 4.99" "${targets[1]}"
check "into the second scene" below 60.95 "${targets[1]}"
check "a jump back of 5 s" below "${targets[1]} - 5.01" "${targets[2]}"
check "a jump back" below "${targets[2]}" "${targets[1]}"
check "Home starts over" near "${targets[3]}" -0.95 0.001

check "full screen" grep -q "full screen on" "$log"
check "full screen keeps 4:3 between bars" grep -q "resized: picture 960x720 at 160,0" "$log"
if [ -n "$wm" ]; then
    check "full screen shows the picture 4:3 between black bars" [ "$boxed" -eq 0 ]
    check "back in the window" grep -q "resized: picture 800x600 at 0,0" "$log"
fi

echo "controls: $passes passed, $failures failed"
[ "$failures" -eq 0 ] || { cat "$log" >&2; exit 1; }
