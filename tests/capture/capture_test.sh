#!/usr/bin/env bash
# End-to-end check of the capture tool: two captures of the same stretch across a scene change,
# one encoded, one not; their raw frames must match, and the MP4 must hold the right number of
# H.264 frames and an AAC stream that is not silent. Uses the show when its media are built in
# BUILD_DIR/media, the stand-in otherwise. Exit 77 (skipped) without ffmpeg/ffprobe.
set -uo pipefail
CAPTURE="$1"
BUILD_DIR="$2"
FPS=5

for tool in ffmpeg ffprobe; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (Debian package ffmpeg)"; exit 77; }
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The show when its media are there: the end of BagsLogo into HeartBeat (65 s); otherwise the
# stand-in's change of scene at 2 s.
# The show loads every scene before it starts, so it needs all of these.
SHOW_MEDIA="crackscreen/crack_screen.png music/chip.it music/begin1.mp3 music/choir.mp3 music/drop.wav
  music/heartbeat.mp3 music/spine.mp3 music/tunel1.mp3 music/valvula.mp3 bagslogo/bloodbag.mm bagslogo/logotipo.mm
  heartbeat/heart_open.mm tunnel/tunnel.mm group/group.mm lungs/lungs.mm spine/spine.mm neuron/neuron.mm
  neuron/back_neuron.png neuron/greets.png"
show_media=1
for f in $SHOW_MEDIA; do [ -f "$BUILD_DIR/media/$f" ] || show_media=0; done
if [ "$show_media" -eq 1 ]; then
  MODE=(); START=63; END=66; SCENES="BagsLogo HeartBeat"
else
  echo "note: the show's media are not built in $BUILD_DIR/media; capturing the stand-in"
  MODE=(--stand-in); START=1; END=3; SCENES="StandInA StandInB"
fi
FRAMES=$(( (END - START) * FPS ))
cd "$BUILD_DIR" || exit 1
# The build ships every program the show compiles: a program compiled while loading would be
# kept in this cache.
export OSTIN_PROGRAM_CACHE="$WORK/programs"
common=("${MODE[@]}" --fps "$FPS" --start "$START" --end "$END" --quiet)

"$CAPTURE" "${common[@]}" -o "$WORK/a.mp4" --frame-hashes "$WORK/a.hash" --timing "$WORK/timing.txt" \
  >"$WORK/a.log" 2>&1 || { cat "$WORK/a.log"; fail "encoded capture exited with $?"; }
"$CAPTURE" "${common[@]}" --no-encode --frame-hashes "$WORK/b.hash" >"$WORK/b.log" 2>&1 \
  || { cat "$WORK/b.log"; fail "benchmark-mode capture exited with $?"; }

if [ "$show_media" -eq 1 ] && [ -n "$(ls -A "$OSTIN_PROGRAM_CACHE" 2>/dev/null)" ]; then
  fail "the show compiled programs while loading: $(ls "$OSTIN_PROGRAM_CACHE" | tr '\n' ' ')"
fi

# Deterministic renders: the same stretch gives the same raw frames, and the frames do change.
[ "$(wc -l <"$WORK/a.hash")" -eq "$FRAMES" ] || fail "expected $FRAMES frame hashes, got $(wc -l <"$WORK/a.hash")"
cmp -s "$WORK/a.hash" "$WORK/b.hash" || fail "two captures of the same stretch differ"
[ "$(sort -u "$WORK/a.hash" | wc -l)" -gt 1 ] || fail "every captured frame is the same picture"

probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of default=nw=1:nk=1 "$WORK/a.mp4"; }
[ "$(probe v:0 stream=codec_name)" = h264 ] || fail "video stream is not H.264"
[ "$(probe a:0 stream=codec_name)" = aac ] || fail "audio stream is not AAC"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$WORK/a.mp4")
[ "$frames" = "$FRAMES" ] || fail "expected $FRAMES video frames, got $frames"
duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$WORK/a.mp4")
awk -v d="$duration" -v e="$((END - START))" 'BEGIN { exit !(d > e - 0.1 && d < e + 0.1) }' \
  || fail "duration $duration s, expected $((END - START)) s"
adur=$(probe a:0 stream=duration)
awk -v d="$adur" -v e="$((END - START))" 'BEGIN { exit !(d > e - 0.1 && d < e + 0.1) }' \
  || fail "audio duration $adur s, expected $((END - START)) s"
mean=$(ffmpeg -hide_banner -nostdin -i "$WORK/a.mp4" -vn -af volumedetect -f null - 2>&1 | sed -n 's/.*mean_volume: \(-*[0-9.inf]*\) dB/\1/p')
awk -v m="$mean" 'BEGIN { exit !(m != "" && m != "-inf" && m > -50) }' || fail "audio is silent (mean volume '$mean' dB)"

# The stand-in's tone is 440 Hz in even seconds of its show and 660 Hz in odd ones, so the sound
# of 1..3 s is in step with the pictures only if it goes 660 then 440 (zero crossings per second).
if [ "${MODE[*]}" = --stand-in ]; then
  tones=$(ffmpeg -v error -nostdin -i "$WORK/a.mp4" -vn -ac 1 -ar 44100 -f s16le - | od -An -v -td2 -w2 |
    awk '{ s = ($1 < 0); if (NR > 1 && s != last) z[int((NR - 1) / 44100)]++; last = s }
         END { printf "%d %d", z[0] / 2 + 0.5, z[1] / 2 + 0.5 }')
  read -r first second <<<"$tones"
  awk -v a="$first" -v b="$second" 'BEGIN { exit !(a > 640 && a < 680 && b > 420 && b < 460) }' \
    || fail "sound out of step: ${first} Hz then ${second} Hz, expected 660 then 440"
fi

for scene in $SCENES; do
  grep -q "^$scene " "$WORK/timing.txt" || fail "timing report has no line for $scene"
done
grep -q "^loading " "$WORK/timing.txt" || fail "timing report has no loading time"

# At 60 frames a second the show draws every other picture (at most 30 a second), the stand-in
# every one: the timing report counts as frames only the pictures drawn and says how many repeat
# the one before. Until the start the progress says it is seeking, with the show time reached.
if [ "$show_media" -eq 1 ]; then DRAWN=30; REPEATS=30; else DRAWN=60; REPEATS=0; fi
"$CAPTURE" "${MODE[@]}" --no-encode --fps 60 --start "$START" --end $((START + 1)) --timing "$WORK/t60.txt" \
  >"$WORK/g.log" 2>&1 || { cat "$WORK/g.log"; fail "capture at 60 frames a second exited with $?"; }
grep -q "^pictures 60: $DRAWN drawn, $REPEATS repeating the one before" "$WORK/t60.txt" \
  || { cat "$WORK/t60.txt"; fail "60 frames a second: not $DRAWN pictures drawn and $REPEATS repeated"; }
counted=$(awk 'NR > 1 && $2 ~ /^[0-9]+$/ { n += $2 } END { print n + 0 }' "$WORK/t60.txt")
[ "$counted" -eq "$DRAWN" ] || fail "60 frames a second: the scenes count $counted frames, expected $DRAWN"
tr '\r' '\n' <"$WORK/g.log" | grep -q "^seeking to $START.00 s \[" || fail "no progress while seeking to $START s"

# A missing encoder is reported with its own exit code before anything runs.
"$CAPTURE" "${common[@]}" --ffmpeg "$WORK/no-such-ffmpeg" -o "$WORK/c.mp4" >"$WORK/c.log" 2>&1
code=$?
[ "$code" -eq 3 ] || fail "missing ffmpeg: exit code $code, expected 3"
grep -q "cannot run ffmpeg" "$WORK/c.log" || fail "missing ffmpeg: no message"
[ ! -e "$WORK/c.mp4" ] || fail "missing ffmpeg: an output file was written"

# An encoder that dies during the run is reported as a failure, not as a written file.
cat >"$WORK/broken-ffmpeg" <<'SH'
#!/bin/sh
[ "$1" = -version ] && exit 0
echo "broken-ffmpeg: giving up" >&2
exit 1
SH
chmod +x "$WORK/broken-ffmpeg"
"$CAPTURE" "${common[@]}" --ffmpeg "$WORK/broken-ffmpeg" -o "$WORK/d.mp4" >"$WORK/d.log" 2>&1
code=$?
[ "$code" -eq 4 ] || fail "failing ffmpeg: exit code $code, expected 4"
grep -q "ffmpeg" "$WORK/d.log" && ! grep -q "wrote" "$WORK/d.log" || fail "failing ffmpeg: no message, or success claimed"

# An encoder killed in the middle of the frames, or while it writes the output file, ends the
# capture with exit code 4 and a message naming the signal; no file by the output's name is
# left, neither the cut one nor the temporary one beside it.
REAL_FFMPEG="$(command -v ffmpeg)"
for stage in frames output; do
  cat >"$WORK/dying-ffmpeg" <<SH
#!/bin/bash
[ "\$1" = -version ] && exit 0
case "$stage:\$*" in
  frames:*rawvideo*) head -c 100000 >/dev/null; kill -KILL \$\$ ;;
  output:*movflags*)
    "$REAL_FFMPEG" "\$@" || exit
    out="\${!#}"; truncate -s \$(( \$(stat -c %s "\$out") / 2 )) "\$out"; kill -KILL \$\$ ;;
esac
exec "$REAL_FFMPEG" "\$@"
SH
  chmod +x "$WORK/dying-ffmpeg"
  rm -f "$WORK/e.mp4"
  "$CAPTURE" "${common[@]}" --ffmpeg "$WORK/dying-ffmpeg" -o "$WORK/e.mp4" >"$WORK/e.log" 2>&1
  code=$?
  [ "$code" -eq 4 ] || { cat "$WORK/e.log"; fail "ffmpeg killed ($stage): exit code $code, expected 4"; }
  grep -q "signal 9" "$WORK/e.log" || fail "ffmpeg killed ($stage): the message does not say how it ended"
  grep -q "wrote" "$WORK/e.log" && fail "ffmpeg killed ($stage): success claimed"
  [ -z "$(ls -A "$WORK" | grep 'e\.mp4')" ] || fail "ffmpeg killed ($stage): left $(ls -A "$WORK" | grep 'e\.mp4')"
done

# An output folder that cannot be written (here: a path through a plain file, which even the
# superuser cannot create) is reported before the show runs, with exit code 1.
touch "$WORK/plain-file"
"$CAPTURE" "${common[@]}" -o "$WORK/plain-file/f.mp4" >"$WORK/f.log" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "unwritable output: exit code $code, expected 1"
grep -q "cannot write $WORK/plain-file/f.mp4" "$WORK/f.log" || fail "unwritable output: no message"
grep -q "^Begin: " "$WORK/f.log" && fail "unwritable output: the show ran first"

# Graphics that cannot carry the device (OpenGL 2.1 and ES 2.0 only) are named as such, with
# their own exit code, after the off-screen driver and then a private Xvfb were tried; not blamed
# on the media.
env -u DISPLAY MESA_GL_VERSION_OVERRIDE=2.1 MESA_GLSL_VERSION_OVERRIDE=120 \
  MESA_GLES_VERSION_OVERRIDE=2.0 "$CAPTURE" "${common[@]}" --no-encode >"$WORK/h.log" 2>&1
code=$?
[ "$code" -eq 6 ] || { cat "$WORK/h.log"; fail "OpenGL 2.1: exit code $code, expected 6"; }
grep -q "^capture: no Direct3D device could be made" "$WORK/h.log" || fail "OpenGL 2.1: no message naming the device"
grep -q "private Xvfb" "$WORK/h.log" || fail "OpenGL 2.1: no fall back to a private Xvfb"
grep -q "are its media built" "$WORK/h.log" && fail "OpenGL 2.1: the media are blamed"

[ "$failures" -eq 0 ] && echo "capture: all checks passed ($FRAMES frames of $SCENES)"
exit $(( failures > 0 ))
