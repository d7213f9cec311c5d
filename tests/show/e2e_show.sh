#!/usr/bin/env bash
# End-to-end run of the real show under its own Xvfb, in a temporary working directory whose
# media/ links to the built media. The start-up question is answered "No" with xdotool (a
# window), Escape ends the show once the title says loading is over.
#
# With the scene models present: the loading screen shows, the title becomes "OSTIN [QRX]" after
# at least ten seconds, Escape ends the program with 0, standard output holds seven
# "Begin: ..." / "End." pairs, and memory.txt reports 0 leaks.
# Without them: the first scene's Load fails with its messages in order, the program ends by
# itself with 0, and memory.txt reports 0 leaks.
#
# usage: e2e_show.sh <ostin executable> <media folder>
set -uo pipefail
OSTIN="$1"
MEDIA="$2"

fail() { echo "FAIL: $*"; [ -f "$WORK/out.txt" ] && { echo "--- stdout"; cat "$WORK/out.txt"; }; exit 1; }

WORK="$(mktemp -d)"
XVFB_PID=""
SHOW_PID=""
cleanup() {
  [ -n "$SHOW_PID" ] && kill "$SHOW_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

ln -s "$(cd "$MEDIA" && pwd)" "$WORK/media"
[ -f "$WORK/media/crackscreen/crack_screen.png" ] || fail "no generated media in $MEDIA"

# Our own display; Xvfb picks a free number and tells us which.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
read -r -t 10 DISPLAY_NUMBER <&3 || fail "Xvfb did not start"
export DISPLAY=":$DISPLAY_NUMBER"
export SDL_AUDIODRIVER=dummy
# Leaks are judged by memory.txt; the leak checker must not cut the exit short (it would drop
# buffered standard output).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}exitcode=0"

(cd "$WORK" && "$OSTIN" >"$WORK/out.txt" 2>"$WORK/err.txt"; echo $? >"$WORK/rc") &
SHOW_PID=$!

# Wait until a top-level window named by the pattern exists; prints "id width height x y".
wait_window() {
  local pattern="$1" seconds="$2" line
  for _ in $(seq $((seconds * 10))); do
    line="$(xwininfo -root -tree 2>/dev/null | grep -E "\"$pattern\"" | head -1)"
    if [ -n "$line" ]; then
      echo "$line" | sed -E 's/^ *(0x[0-9a-f]+) .* ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3 \4 \5/'
      return 0
    fi
    [ -f "$WORK/rc" ] && return 1
    sleep 0.1
  done
  return 1
}

# The box lays its buttons out Yes, No from the left, centred at the bottom.
read -r _ BW BH BX BY < <(wait_window "Fullscreen\\?" 20) || fail "no start-up question"
xdotool mousemove $((BX + BW / 2 + 45)) $((BY + BH - 28)) click 1
ANSWERED=$(date +%s.%N)

if [ -f "$WORK/media/bagslogo/bloodbag.mm" ]; then
  read -r WID _ < <(wait_window "" 20) || fail "no show window"
  sleep 1
  import -window root -crop 640x480+192+144 "$WORK/loading.png" 2>/dev/null
  MEAN=$(convert "$WORK/loading.png" -format "%[fx:mean]" info:)
  awk "BEGIN { exit !($MEAN > 0.01) }" || fail "loading screen is black (mean $MEAN)"

  read -r WID _ < <(wait_window "OSTIN \\[QRX\\]" 120) || fail "title never became OSTIN [QRX]"
  LOADED=$(date +%s.%N)
  awk "BEGIN { exit !($LOADED - $ANSWERED >= 10.0) }" || fail "show started before ten seconds"
  sleep 2
  xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
  xdotool key Escape
else
  echo "models not generated yet: checking the failure path"
fi

for _ in $(seq 300); do [ -f "$WORK/rc" ] && break; sleep 0.1; done
[ -f "$WORK/rc" ] || fail "the show did not end"
SHOW_PID=""
RC=$(cat "$WORK/rc")
[ "$RC" = 0 ] || fail "exit code $RC"

grep -q "^>> Memory Leaks: 0$" "$WORK/memory.txt" || fail "memory.txt: $(grep 'Memory Leaks' "$WORK/memory.txt")"

if [ -f "$WORK/media/bagslogo/bloodbag.mm" ]; then
  BEGINS=$(grep -cE "^Begin: [0-9a-f]{8}$" "$WORK/out.txt")
  ENDS=$(grep -c "^End\.$" "$WORK/out.txt")
  [ "$BEGINS" = 7 ] && [ "$ENDS" = 7 ] || fail "$BEGINS Begin and $ENDS End lines"
else
  EXPECTED="$(printf '%s\n' "Application: using Direct3D." \
    "Motion Error: file \"media/bagslogo/bloodbag.mm\" not found." \
    "Motion Error: failed loading scene \"media/bagslogo/bloodbag.mm\"." \
    "BagsLogo Error: Scene::Load() failed..." \
    "Error: BaseScene::Load() failed...")"
  ACTUAL="$(grep -v "^Begin: " "$WORK/out.txt")"
  [ "$(grep -cE "^Begin: [0-9a-f]{8}$" "$WORK/out.txt")" = 1 ] || fail "expected one Begin line"
  [ "$ACTUAL" = "$EXPECTED" ] || fail "unexpected messages"
  grep -q "^End\.$" "$WORK/out.txt" && fail "End. after a failed load"
fi
echo "PASS"
