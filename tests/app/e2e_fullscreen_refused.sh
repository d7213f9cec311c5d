#!/usr/bin/env bash
# The real program on a screen too small for 640x480 (an Xvfb of 600x400; larger screens without
# the mode show it scaled): answered "Yes" to full screen, it reports that the display mode
# failed on standard output and in a message box, and exits with -1 (255) without opening its
# window.
#
# usage: e2e_fullscreen_refused.sh <ostin executable>
set -uo pipefail
OSTIN="$(realpath "$1")"
. "$(dirname "$0")/../support/xsession.sh"

WORK="$(mktemp -d)"
APP_OUT="$WORK/out.txt"
APP_ERR="$WORK/err.txt"
start_xvfb 600x400 || fail "Xvfb did not start"

(cd "$WORK" && "$OSTIN" >out.txt 2>err.txt; echo $? >rc) &
APP_PID=$!

BOX="$(wait_start_box 120 "$WORK/rc")" || fail "no \"Fullscreen?\" box"
click_start_box "$BOX" Yes

SAW_WINDOW=0
SAW_BOX=0
for _ in $(seq 300); do
  [ -f "$WORK/rc" ] && break
  xwininfo -root -tree 2>/dev/null | grep -v '"Fullscreen?"' | grep -qE '640x480\+' && SAW_WINDOW=1
  # The error box: answered with its one button, at the middle of its bottom.
  read -r id w h x y < <(find_window '"OSTIN"')
  if [ -n "${id:-}" ] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
    SAW_BOX=1
    xdotool mousemove $((x + w / 2)) $((y + h - 28)) click 1
  fi
  sleep 0.1
done
[ -f "$WORK/rc" ] || fail "the program did not end"
APP_PID=""
[ "$SAW_WINDOW" = 0 ] || fail "a 640x480 window was opened"
[ "$SAW_BOX" = 1 ] || fail "no message box"
RC="$(cat "$WORK/rc")"
[ "$RC" = 255 ] || fail "exit code $RC, expected 255"
[ "$(tail -1 "$WORK/out.txt")" = "Error: Ostin::SetDisplayMode() failed..." ] || fail "no mode error"
[ "$(tail -c 1 "$WORK/out.txt" | od -An -c | tr -d ' ')" = '\n' ] || fail "message without newline"
grep -q "^Begin: " "$WORK/out.txt" && fail "the show started"
echo "PASS"
