#!/usr/bin/env bash
# The show's start on screens of several sizes and on graphics that cannot play it, each under a
# private Xvfb of that size:
#   - "Yes" on screens without a 640x480 mode (1280x800, 1920x1080): the show fills the screen
#     with its picture scaled, 4:3 kept between black bars, plays, and Escape ends it with 0;
#     a screenshot of each lands in the folder given as $3, when one is given;
#   - "Yes" on a screen smaller than 640x480: a message box says so, and the exit code is -1;
#   - OpenGL 2.1 only (MESA_GL_VERSION_OVERRIDE): a message box says the device cannot be made,
#     standard error names what was asked and what the machine offers, and the exit code is 1.
#
# usage: e2e_screens.sh <ostin executable> <media folder> [screenshot folder]
set -uo pipefail
OSTIN="$1"
MEDIA="$(cd "$2" && pwd)"
SHOTS="${3:-}"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/../support/xsession.sh"

[ -f "$MEDIA/bagslogo/bloodbag.mm" ] || { echo "FAIL: no generated media in $MEDIA"; exit 1; }
WORK="$(mktemp -d)"
APP_OUT="$WORK/run/out.txt"
APP_ERR="$WORK/run/err.txt"

# start_show ANSWER [ENV...]: the show in a fresh working directory, its question answered.
start_show() {
  local answer="$1" box
  shift
  rm -rf "$WORK/run"
  mkdir "$WORK/run"
  ln -s "$MEDIA" "$WORK/run/media"
  (cd "$WORK/run" && env "$@" "$OSTIN" >out.txt 2>err.txt; echo $? >rc) &
  APP_PID=$!
  box=$(wait_start_box 120 "$WORK/run/rc" "$WORK/run/err.txt") || fail "no start-up question"
  click_start_box "$box" "$answer"
}

finish_show() {
  wait_file "$WORK/run/rc" 60 || fail "the show did not end"
  APP_PID=""
  [ "$(cat "$WORK/run/rc")" = "$1" ] || fail "exit code $(cat "$WORK/run/rc"), expected $1"
}

# Answers the "OSTIN" message box with its one button, once it shows; fails if it never does.
answer_error_box() {
  local id="" x y w h info
  for _ in $(seq 200); do
    id="$(xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "OSTIN"' | head -1 | awk '{print $1}')"
    [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && break
    id=""
    [ -f "$WORK/run/rc" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no message box"
  info="$(xwininfo -id "$id")"
  x=$(echo "$info" | awk '/Absolute upper-left X/ {print $4}')
  y=$(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')
  w=$(echo "$info" | awk '/Width:/ {print $2}')
  h=$(echo "$info" | awk '/Height:/ {print $2}')
  xdotool mousemove $((x + w / 2)) $((y + h - 28)) click 1
}

# Mean brightness of a region (WxH+X+Y) of the screen.
mean_of() { convert "$WORK/screen.png" -crop "$1" +repage -format "%[fx:mean]" info:; }

scaled_run() {
  local size="$1" width="${1%x*}" height="${1#*x}" picture bar wid mean
  start_xvfb "$size" || fail "Xvfb did not start"
  start_show Yes
  read -r wid _ < <(wait_window '"OSTIN \[QRX\]"' 240 "$WORK/run/rc") || fail "$size: the show did not load"
  picture=$(((height * 4 + 1) / 3))
  bar=$(((width - picture) / 2))
  # The first scene fades in from black: wait for the picture between the bars to show.
  for _ in $(seq 60); do
    import -window root "$WORK/screen.png" 2>/dev/null || fail "$size: no screenshot"
    mean=$(mean_of "$((picture - 8))x$((height - 8))+$((bar + 4))+4")
    awk "BEGIN { exit !($mean > 0.01) }" && break
    sleep 1
  done
  awk "BEGIN { exit !($mean > 0.01) }" || fail "$size: the picture stayed black"
  [ -n "$SHOTS" ] && cp "$WORK/screen.png" "$SHOTS/fullscreen-$size.png"
  read -r _ w h x y < <(find_window '"OSTIN \[QRX\]"')
  [ "${w}x${h}+$x+$y" = "$size+0+0" ] || fail "$size: the window is ${w}x${h}+$x+$y, not the whole screen"
  mean=$(mean_of "$((bar - 2))x${height}+0+0")
  awk "BEGIN { exit !($mean == 0) }" || fail "$size: the left bar is not black ($mean)"
  mean=$(mean_of "$((bar - 2))x${height}+$((width - bar + 2))+0")
  awk "BEGIN { exit !($mean == 0) }" || fail "$size: the right bar is not black ($mean)"
  hold_key Escape 0.5 "$wid"
  finish_show 0
  kill "$XVFB_PID" 2>/dev/null
  echo "full screen on $size: PASS"
}

too_small_run() {
  start_xvfb 600x400 || fail "Xvfb did not start"
  start_show Yes
  answer_error_box
  finish_show 255
  grep -q "^Error: Ostin::SetDisplayMode() failed...$" "$WORK/run/out.txt" || fail "no error line"
  kill "$XVFB_PID" 2>/dev/null
  echo "full screen on 600x400: PASS"
}

old_opengl_run() {
  start_xvfb || fail "Xvfb did not start"
  start_show No MESA_GL_VERSION_OVERRIDE=2.1 MESA_GLSL_VERSION_OVERRIDE=120 \
    MESA_GLES_VERSION_OVERRIDE=2.0
  answer_error_box
  finish_show 1
  grep -qE "^D3D9: OpenGL 4\.5, 3\.3 or ES 3\.0 needed; this machine offers OpenGL 2\.1 \(.+\)$" "$WORK/run/err.txt" ||
    fail "standard error does not say which OpenGL is there"
  kill "$XVFB_PID" 2>/dev/null
  echo "OpenGL 2.1: PASS"
}

scaled_run 1280x800
scaled_run 1920x1080
too_small_run
old_opengl_run
