#!/usr/bin/env bash
# Each OpenGL path of the Direct3D substitute draws the show's frames as the 4.5 path does:
# a short stretch of every scene is captured on each path and the frame hashes compared. The
# 3.3 path is captured off screen too (no DISPLAY: SDL's EGL driver), where D3D9_GL must hold
# as well.
# Usage: glpath_frames.sh CAPTURE MEDIA WORKDIR START...
set -euo pipefail
CAPTURE="$1" MEDIA="$2" WORK="$3"
shift 3
[ -f "$MEDIA/neuron/neuron.mm" ] || { echo "SKIP: the show's media are not built in $MEDIA"; exit 77; }
mkdir -p "$WORK"
status=0
capture() {  # name start [env...]
  local name="$1" start="$2"
  shift 2
  env "$@" "$CAPTURE" --media "$MEDIA" --no-encode --quiet --fps 2 --start "$start" \
    --end "$(awk "BEGIN { print $start + 2 }")" --frame-hashes "$WORK/$name.hash" >"$WORK/$name.log" 2>&1 ||
    { echo "capture $name failed:"; cat "$WORK/$name.log"; return 1; }
}
for start in "$@"; do
  capture "4.5-$start" "$start" D3D9_GL=4.5
  capture "3.3-$start" "$start" D3D9_GL=3.3
  capture "3.3-egl-$start" "$start" -u DISPLAY D3D9_GL=3.3
  for other in 3.3 3.3-egl; do
    if ! cmp -s "$WORK/4.5-$start.hash" "$WORK/$other-$start.hash"; then
      echo "second $start: the $other frames differ from the 4.5 frames"
      diff "$WORK/4.5-$start.hash" "$WORK/$other-$start.hash" || true
      status=1
    fi
  done
done
exit $status
