#!/usr/bin/env bash
# Installs what is missing, builds everything, generates the media and plays the show.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$ROOT/scripts/common.sh"
install_packages
build "$ROOT/build"
cd "$ROOT/build"
if [ -z "${DISPLAY:-}" ]; then
  # No desktop to play in: record the show to a video file instead (off screen, on a virtual clock).
  OUT="$ROOT/build/ostin.mp4"
  echo "No display: capturing the show to $OUT instead of playing it (about as long as the show itself)."
  ./tools/capture/capture -o "$OUT"
  echo "The show is captured in $OUT"
  exit 0
fi
exec ./ostin/ostin
