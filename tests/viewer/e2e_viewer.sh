#!/usr/bin/env bash
# The real viewer under its own Xvfb, driven as a person does with xdotool: F12 screenshots
# (written beside the model) show what each step did. The animation runs, Space pauses it, a
# drag orbits the camera, the wheel zooms in, F frames the model beside the interface panel, D
# switches to the software device (window title and picture), and Escape closes the viewer
# cleanly.
#
# usage: e2e_viewer.sh <viewer executable> <folder with cube.mm and cube.ma>
# Run from the build tree's root (the Direct3D device reads media/shaders/ there).
set -uo pipefail
VIEWER="$(realpath "$1")"
DATA="$(realpath "$2")"

. "$(dirname "$0")/../support/xsession.sh"

WORK="$(mktemp -d)"
APP_OUT="$WORK/out.txt"
APP_ERR="$WORK/err.txt"
cp "$DATA/cube.mm" "$DATA/cube.ma" "$DATA"/*.tga "$WORK/"
start_xvfb || fail "Xvfb did not start"

# A key held as long as a person holds it.
press() { xdotool keydown "$1"; sleep 0.25; xdotool keyup "$1"; }

SHOTS=0
SHOT=""
# F12, then waits for the next numbered screenshot; leaves its path in SHOT.
shot() {
  SHOTS=$((SHOTS + 1))
  SHOT="$WORK/cube-$SHOTS.png"
  press F12
  for _ in $(seq 100); do
    [ -s "$SHOT" ] && { sleep 0.2; return; }
    sleep 0.1
  done
  fail "F12 wrote no $SHOT"
}

# Pixels that differ between two pictures (ImageMagick prints the count on standard error).
differing() { compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

# A picture of the viewer's background colour, to count the pixels the model covers.
python3 - "$WORK/background.png" <<'EOF'
import struct, sys, zlib
w, h = 640, 480
row = b"\x00" + bytes((0x20, 0x20, 0x30)) * w
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(row * h)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
EOF
covered() { differing "$1" "$WORK/background.png"; }

# The interface panel opens over the left of the window, from 8 to 328 pixels across; F frames
# the model in the part right of it, whose middle is at 484.
beside_panel() {
  local box left width
  box="$(convert "$1" -fuzz 3% -format "%@" info:)" # WxH+X+Y of what is not background
  width="${box%%x*}"
  left="$(echo "$box" | cut -d+ -f2)"
  [ "$left" -ge 328 ] && [ $((left + width / 2 - 484)) -le 24 ] && [ $((484 - left - width / 2)) -le 24 ] \
    || fail "$2: the model spans $width pixels from $left, not beside the panel around 484"
}

OSTIN_LEAK_REPORT="$WORK/leaks.txt" "$VIEWER" "$WORK/cube.mm" --anim "$WORK/cube.ma" --d3d >"$WORK/out.txt" 2>"$WORK/err.txt" &
APP_PID=$!

WINDOW=""
for _ in $(seq 300); do
  WINDOW="$(xdotool search --name '^viewer \(Direct3D\)$' 2>/dev/null | head -1)"
  [ -n "$WINDOW" ] && break
  kill -0 "$APP_PID" 2>/dev/null || fail "the viewer ended before its window showed"
  sleep 0.1
done
[ -n "$WINDOW" ] || fail "no viewer window"
xdotool windowfocus --sync "$WINDOW"
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
sleep 1

# The animation runs: two screenshots half a second apart differ.
shot; A="$SHOT"; sleep 0.5; shot; B="$SHOT"
[ "$(differing "$A" "$B")" -gt 100 ] || fail "the animation does not run"
[ "$(covered "$A")" -gt 5000 ] || fail "the model is not in the picture"

# Space pauses: now they are the same.
press space
shot; C="$SHOT"; sleep 0.8; shot; D="$SHOT"
[ "$(differing "$C" "$D")" -lt 50 ] || fail "Space did not pause"

# A drag right of the interface panel orbits the camera.
xdotool mousemove $((X + 480)) $((Y + 300)) mousedown 1
for _ in $(seq 12); do xdotool mousemove_relative -- 12 4; sleep 0.03; done
xdotool mouseup 1
shot; E="$SHOT"
[ "$(differing "$D" "$E")" -gt 1000 ] || fail "the drag did not orbit"

# The wheel forward zooms in: the model covers more of the picture.
for _ in 1 2 3; do xdotool click 4; sleep 0.1; done
shot; F="$SHOT"
[ "$(covered "$F")" -gt "$(covered "$E")" ] || fail "the wheel did not zoom in"

# F frames the turned model beside the panel, not behind it.
press f
shot; F2="$SHOT"
beside_panel "$F2" "after F"

# D switches to the software device, live.
press d
for _ in $(seq 100); do
  [ "$(xdotool getwindowname "$WINDOW" 2>/dev/null)" = "viewer (software)" ] && break
  sleep 0.1
done
[ "$(xdotool getwindowname "$WINDOW")" = "viewer (software)" ] || fail "D did not switch to the software device"
shot; G="$SHOT"
[ "$(covered "$G")" -gt 5000 ] || fail "the software device draws no model"

press Escape
for _ in $(seq 100); do
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null && fail "Escape did not close the viewer"
wait "$APP_PID"
RC=$?
APP_PID=""
[ "$RC" = 0 ] || fail "exit code $RC"
[ "$(grep -c '^viewer: wrote ' "$WORK/out.txt")" = "$SHOTS" ] || fail "not every screenshot was reported"
grep -q "^>> Memory Leaks: 0$" "$WORK/leaks.txt" || fail "leaks reported"
# What draws is said at the start and after the switch; the window's Direct3D device presents
# the software renderer's pictures, which is no reason to claim Direct3D draws them.
[ "$(grep '^viewer: drawing' "$WORK/out.txt")" = "viewer: drawing with the Direct3D renderer.
viewer: drawing with the software renderer; its pictures are shown through the window's Direct3D device." ] \
  || fail "the devices drawing were not announced as they were switched"
grep -q "using Direct3D" "$WORK/out.txt" && fail "the viewer announced Direct3D for itself"
echo "PASS"
