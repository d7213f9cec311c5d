# Sourced by the scripts that drive the real show under Xvfb: finds its start-up question and
# answers it with a mouse click, as a person would.
#
# The box is created at the screen's corner and only then moved to the centre and mapped, so a
# window tree read in between shows it at +0+0; it is clicked only once it is viewable, at the
# position it has then.

# Prints the id of the "Fullscreen?" box once it is on the screen. Gives up after $1 seconds,
# as soon as the file $2 (the program's exit code) exists, or once the program's standard error
# ($3, optional) says the box could not be shown.
wait_start_box() {
  local rc_file="$2" err_file="${3:-}" id deadline=$((SECONDS + $1))
  while [ "$SECONDS" -lt "$deadline" ]; do
    id="$(xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "Fullscreen\?"' | head -1 |
      awk '{print $1}')"
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
      echo "$id"
      return 0
    fi
    [ -f "$rc_file" ] && return 1
    [ -n "$err_file" ] && grep -q "^MessageBoxA: " "$err_file" 2>/dev/null && return 1
    sleep 0.1
  done
  return 1
}

# Clicks "Yes" or "No" ($2) on the box $1. Its buttons are laid out Yes, No from the left,
# centred at its bottom.
click_start_box() {
  local info x y w h offset=45
  info="$(xwininfo -id "$1" 2>/dev/null)" || return 1
  x=$(echo "$info" | awk '/Absolute upper-left X/ {print $4}')
  y=$(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')
  w=$(echo "$info" | awk '/Width:/ {print $2}')
  h=$(echo "$info" | awk '/Height:/ {print $2}')
  [ "$2" = Yes ] && offset=-45
  xdotool mousemove $((x + w / 2 + offset)) $((y + h - 28)) click 1
}
