#!/usr/bin/env bash
# The show's figures from one run of the same commands: frame time per scene (median and 99th
# percentile), loading time and capture speed without encoding, capture speed with encoding,
# and the peak resident memory of the capture and of the show itself (played whole in real
# time under its own Xvfb). Run it on an idle machine; it takes about twelve minutes.
#
# usage: bench/show_figures.sh [BUILD_DIR] [OUT_DIR]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
OUT="$(mkdir -p "${2:-$BUILD/show-figures}" && cd "${2:-$BUILD/show-figures}" && pwd)"
. "$ROOT/tests/support/startbox.sh"
. "$ROOT/tests/support/xvfb.sh"
export SDL_AUDIODRIVER=dummy

peak_mb() { awk '/Maximum resident/ {printf "%.1f", $6 / 1024}' "$1"; }

# Capture without a display: SDL's off-screen driver, as a person without a desktop would.
run_capture() {
  local name="$1"
  shift
  (cd "$BUILD" && env -u DISPLAY /usr/bin/time -v ./tools/capture/capture --quiet \
    --timing "$OUT/$name.timing" "$@" >"$OUT/$name.out" 2>"$OUT/$name.time")
}

# The show in real time under a private Xvfb, "No" to full screen, until it ends by itself.
run_show() {
  local work xvfb rc n
  work="$(mktemp -d)"
  ln -s "$BUILD/media" "$work/media"
  exec 3<> <(:)
  xvfb_start -displayfd 3 -screen 0 1024x768x24
  xvfb=$XVFB_PID
  read -r -t 10 n <&3 || { echo "show: Xvfb did not start"; return 1; }
  (cd "$work" && DISPLAY=":$n" /usr/bin/time -v "$BUILD/ostin/ostin" >"$OUT/show.out" \
    2>"$OUT/show.time"; echo $? >"$work/rc") &
  local show=$! id
  id="$(DISPLAY=":$n" wait_start_box 60 "$work/rc")" && DISPLAY=":$n" click_start_box "$id" No
  wait "$show"
  rc="$(cat "$work/rc" 2>/dev/null)"
  kill "$xvfb" 2>/dev/null
  rm -rf "$work"
  [ "$rc" = 0 ]
}

echo "capture without encoding ..."
run_capture noencode --no-encode || echo "capture --no-encode failed: see $OUT/noencode.out"
echo "capture with encoding ..."
run_capture encode -o "$OUT/show.mp4" || echo "capture failed: see $OUT/encode.out"
echo "the show in real time (310 s) ..."
run_show || echo "the show failed: see $OUT/show.out"

echo
cat "$OUT/noencode.timing"
echo "with encoding: $(grep -o '[0-9.]* s of show per second' "$OUT/encode.timing")"
echo "peak resident memory: capture without encoding $(peak_mb "$OUT/noencode.time") MiB," \
  "with encoding $(peak_mb "$OUT/encode.time") MiB, the show $(peak_mb "$OUT/show.time") MiB"
