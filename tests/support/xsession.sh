# Sourced by the scripts that drive a real program under a private Xvfb: the display, the
# clean-up on exit, the failure report, finding windows and holding keys. Brings the start-up
# box helpers with it.
#
# A script sets WORK (its scratch folder), APP_PID (the program it started) and APP_OUT, APP_ERR
# (where the program's standard output and error go); the clean-up and fail use them.

. "$(dirname "${BASH_SOURCE[0]}")/startbox.sh"
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

WORK=""
XVFB_PID=""
APP_PID=""
APP_OUT=""
APP_ERR=""

export SDL_AUDIODRIVER=dummy
# Leaks are judged by memory.txt; the leak checker must not cut the exit short (it would drop
# buffered standard output).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}exitcode=0"

xsession_cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  [ -n "$WORK" ] && rm -rf "$WORK"
}
trap xsession_cleanup EXIT

# Reports a failure with what the program wrote and ends the script.
fail() {
  echo "FAIL: $*"
  [ -n "$APP_OUT" ] && [ -f "$APP_OUT" ] && { echo "--- stdout"; cat "$APP_OUT"; }
  [ -n "$APP_ERR" ] && [ -f "$APP_ERR" ] && { echo "--- stderr (end)"; tail -20 "$APP_ERR"; }
  exit 1
}

# Starts Xvfb with a screen of $1 (WxH, 1024x768 by default) and points DISPLAY at it. Xvfb
# picks a free display number and tells it through a pipe, so parallel runs never collide.
start_xvfb() {
  local number
  exec 3<> <(:)
  xvfb_start -displayfd 3 -screen 0 "${1:-1024x768}x24"
  read -r -t "${2:-10}" number <&3 || return 1
  export DISPLAY=":$number"
}

# Prints "id width height x y" of the first top-level window whose line in the window tree
# matches the expression $1.
find_window() {
  xwininfo -root -tree 2>/dev/null | grep -E "^ +0x[0-9a-f]+ $1" | head -1 |
    sed -E 's/^ *(0x[0-9a-f]+) .* ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3 \4 \5/'
}

# find_window once such a window exists; gives up after $2 seconds or as soon as the file $3
# (the program's exit code, optional) exists.
wait_window() {
  local line deadline=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$deadline" ]; do
    line="$(find_window "$1")"
    [ -n "$line" ] && { echo "$line"; return 0; }
    [ -n "${3:-}" ] && [ -f "$3" ] && return 1
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for the file $1 (a program's exit code) to exist.
wait_file() {
  local deadline=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -f "$1" ] && return 0
    sleep 0.1
  done
  [ -f "$1" ]
}

# Holds key $1 down for $2 seconds (0.5 by default), long enough for several passes of a
# polling loop, after focusing window $3 when one is given.
hold_key() {
  [ -n "${3:-}" ] && xdotool windowfocus --sync "$3" 2>/dev/null
  xdotool keydown "$1"
  sleep "${2:-0.5}"
  xdotool keyup "$1"
}
