#!/usr/bin/env bash
# Installs what is missing, builds everything, generates the media and plays the show.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$ROOT/scripts/common.sh"
install_packages
build "$ROOT/build"
cd "$ROOT/build"
if [ ! -x ./ostin/ostin ]; then
  echo "Built everything; the show itself is not there yet."
  exit 0
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: the show needs a desktop to play in a window."
  exit 1
fi
exec ./ostin/ostin
