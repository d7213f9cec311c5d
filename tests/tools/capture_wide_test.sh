#!/usr/bin/env bash
# Capture at sizes wider than 1,024 columns draws the whole picture: a second of the Tunnel scene
# (the vessel's wall fills the view) at 1920x1080 and at 1280x960, decoded again, has a lit pixel
# in every column and every row of its frames. Also: an --end past the show's end is refused
# before anything runs. Exit 77 (skipped) without ffmpeg.
#
# usage: capture_wide_test.sh <capture executable>
set -uo pipefail
CAPTURE="$1"
command -v ffmpeg >/dev/null || { echo "SKIP: ffmpeg is not installed"; exit 77; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export SDL_AUDIODRIVER=dummy

start=$(date +%s)
"$CAPTURE" --end 311 --quiet -o "$WORK/never.mp4" >"$WORK/end.log" 2>&1
code=$?
[ "$code" -eq 2 ] || fail "--end 311: exit code $code, expected 2"
grep -q "past the end of the show (310 s)" "$WORK/end.log" || { cat "$WORK/end.log"; fail "--end 311: no message"; }
[ $(( $(date +%s) - start )) -lt 5 ] || fail "--end 311 was refused only after running"

for size in 1920x1080 1280x960; do
  w=${size%x*} h=${size#*x}
  "$CAPTURE" --quiet --fps 2 --start 90 --end 91 --size "$size" -o "$WORK/$size.mp4" >"$WORK/$size.log" 2>&1 \
    || { tail -5 "$WORK/$size.log"; fail "capture at $size"; continue; }
  ffmpeg -v error -nostdin -i "$WORK/$size.mp4" -f rawvideo -pix_fmt gray "$WORK/$size.raw" \
    || { fail "cannot decode the $size capture"; continue; }
  python3 - "$WORK/$size.raw" "$w" "$h" <<'PY' || fail "capture at $size"
import sys
data = open(sys.argv[1], "rb").read()
w, h = int(sys.argv[2]), int(sys.argv[3])
frames = len(data) // (w * h)
cols, rows = bytearray(w), bytearray(h)
for f in range(frames):
    for y in range(h):
        row = data[(f * h + y) * w:(f * h + y + 1) * w]
        rows[y] = max(rows[y], max(row))
        for x in range(0, w):
            if row[x] > cols[x]:
                cols[x] = row[x]
dark_cols = [x for x in range(w) if cols[x] <= 8]
dark_rows = [y for y in range(h) if rows[y] <= 8]
if frames == 0 or dark_cols or dark_rows:
    print(f"{frames} frames; unlit columns {dark_cols[:3]}..{dark_cols[-3:]} ({len(dark_cols)}), unlit rows {len(dark_rows)}")
    sys.exit(1)
print(f"{w}x{h}: {frames} frames, every column and row drawn")
PY
done
[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
