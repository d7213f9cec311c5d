#!/usr/bin/env bash
# Runs a command on an X server of its own. A test that types keys needs the keyboard focus to
# stay on its window, and any other program's window on a shared display can take it (the
# toolkit then forgets the keys held down). Without Xvfb the command runs where it is.
set -u
command -v Xvfb >/dev/null || exec "$@"
exec 3<> <(:)
. "$(dirname "$0")/xvfb.sh"
xvfb_start -displayfd 3 -screen 0 1024x768x24
trap 'kill $XVFB_PID 2>/dev/null' EXIT
# A busy machine can take a while to start a server.
read -r -t 60 number <&3 || { echo "own_display: Xvfb did not start"; exit 1; }
exec 3<&-
DISPLAY=":$number" "$@"
