#!/usr/bin/env bash
# Soak runs of the real show under faults, each under its own Xvfb in a fresh working folder,
# with a table of what came out:
#   altenter    Alt+Enter N times in a row during the show, each followed by a full reload
#   devloss     device losses forced through the Direct3D 9 substitute at random presents
#               (during loading, during the show, around an Alt+Enter), N losses in all
#   sigterm     SIGTERM at N random moments of loading and of the show
#   media       every media file the show reads in turn missing, empty, cut to half and
#               replaced by random bytes (--media-files N takes N of them at random,
#               --media-match REGEX those whose path matches)
#   fullscreen  full screen answered Yes on a 640x480 screen: the window fills the screen
# Every run must end with exit code 0, memory.txt must report 0 leaks, standard error must
# hold no sanitizer report and no OpenGL error (the substitute reports every one when
# D3D9_GL_DEBUG is set).
#
# usage: scripts/soak.sh [--ostin PATH] [--media DIR] [--count N] [--media-files N]
#                        [--media-match REGEX] [--seed N] [CASE...]
# The show defaults to the sanitizer build's (build-asan) when there is one, else build's.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/tests/support/xsession.sh"

OSTIN="$ROOT/build-asan/ostin/ostin"
[ -x "$OSTIN" ] || OSTIN="$ROOT/build/ostin/ostin"
MEDIA="$ROOT/build/media"
COUNT=20
MEDIA_FILES=0  # 0: all of them
MEDIA_MATCH=""
SEED=$$
CASES=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ostin) OSTIN="$(realpath "$2")"; shift 2 ;;
    --media) MEDIA="$(realpath "$2")"; shift 2 ;;
    --count) COUNT="$2"; shift 2 ;;
    --media-files) MEDIA_FILES="$2"; shift 2 ;;
    --media-match) MEDIA_MATCH="$2"; shift 2 ;;
    --seed) SEED="$2"; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) CASES+=("$1"); shift ;;
  esac
done
[ ${#CASES[@]} -eq 0 ] && CASES=(altenter devloss sigterm media fullscreen)
[ -x "$OSTIN" ] || { echo "soak: no show at $OSTIN (build it first)"; exit 2; }
[ -f "$MEDIA/bagslogo/bloodbag.mm" ] || { echo "soak: no built media in $MEDIA"; exit 2; }
RANDOM=$SEED
echo "soak: $OSTIN, media $MEDIA, seed $SEED"

export SDL_AUDIODRIVER=dummy D3D9_GL_DEBUG=1
# Leaks are judged by memory.txt and by the leak checker's report on standard error; the
# checker must not change the exit code the table shows.
# stdbuf's preloaded library comes before the sanitizer's runtime; that order is harmless here.
export LSAN_OPTIONS="exitcode=0:suppressions=$ROOT/tests/support/lsan.supp" ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="print_stacktrace=1"

WORK="" XVFB_PID="" SHOW_PID=""
stop_run() {
  [ -n "$SHOW_PID" ] && kill -KILL "$SHOW_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  [ -n "$WORK" ] && rm -rf "$WORK"
  WORK="" XVFB_PID="" SHOW_PID=""
}
trap stop_run EXIT

# Starts the show on screen size $1 (WxH) with media folder $2 and answers the start-up box
# with $3 (Yes or No). Further arguments are environment settings for the show.
start_run() {
  local screen="$1" media="$2" answer="$3" box
  shift 3
  WORK="$(mktemp -d /tmp/soak.XXXXXX)"
  mkdir "$WORK/run"
  ln -s "$media" "$WORK/run/media"
  # A busy machine can take a while to start a server; one that never says its number ends
  # the run at once, counted as failed.
  start_xvfb "$screen" 120 || {
    echo "no-display" >"$WORK/rc"
    return 1
  }
  (
    cd "$WORK/run" || exit
    # Line-buffered standard output, so that the lines of each load can be counted as they come.
    env "$@" stdbuf -oL "$OSTIN" >out.txt 2>err.txt &
    echo $! >"$WORK/pid"
    wait $!
    echo $? >"$WORK/rc"
  ) &
  for _ in $(seq 100); do [ -s "$WORK/pid" ] && break; sleep 0.05; done
  SHOW_PID="$(cat "$WORK/pid")"
  if box=$(wait_start_box 120 "$WORK/rc" "$WORK/run/err.txt"); then
    click_start_box "$box" "$answer"
  fi
}

# Line counts of the show's standard output; 0 before it has written any.
count_lines() {
  local n
  n="$(grep -cE "$1" "$WORK/run/out.txt" 2>/dev/null)"
  echo "${n:-0}"
}
ends() { count_lines '^End\.$'; }
begins() { count_lines '^Begin: [0-9a-f]{8}$'; }
show_window() { xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ .*\("ostin" "ostin"\)' | head -1; }
show_running() { xwininfo -root -tree 2>/dev/null | grep -q '"OSTIN \[QRX\]"'; }

# Waits until $1 loads of the show's seven scenes are complete and the show runs, or the
# program ends, or $2 seconds pass. A load keeps its loading screen for ten seconds without
# looking at the keys, and after a device reset the window keeps the running show's title through
# the whole reload; so the show runs once its title says so and ten seconds have passed since the
# load began.
wait_loads() {
  local deadline=$((SECONDS + $2)) began=""
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -f "$WORK/rc" ] && return 1
    [ -z "$began" ] && [ "$(begins)" -gt $((7 * ($1 - 1))) ] && began=$SECONDS
    [ -n "$began" ] && [ $((SECONDS - began)) -gt 11 ] && [ "$(ends)" -ge $((7 * $1)) ] && show_running && return 0
    sleep 0.5
  done
  return 1
}

# Holds a key down across several passes of the show's loop.
press() {
  local wid
  wid="$(show_window | awk '{print $1}')"
  [ -n "$wid" ] && xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool keydown "$1"
  sleep 0.5
  xdotool keyup "$1"
}

# Waits for the end of the program (Escape first when $1 is "escape") and adds its row to the
# results: case, exit code, leaks, sanitizer reports, OpenGL errors, messages as expected.
finish_run() {
  local name="$1" how="$2" messages="$3" rc leaks sanitizer gl
  if [ "$how" = escape ] && [ ! -f "$WORK/rc" ]; then press Escape; fi
  for _ in $(seq 1200); do [ -f "$WORK/rc" ] && break; sleep 0.1; done
  if [ -f "$WORK/rc" ]; then rc="$(cat "$WORK/rc")"; SHOW_PID=""; else rc="hang"; fi
  leaks="$(sed -n 's/^>> Memory Leaks: //p' "$WORK/run/memory.txt" 2>/dev/null)"
  [ -n "$leaks" ] || leaks="no report"
  sanitizer="$(grep -cE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$WORK/run/err.txt")"
  gl="$(grep -c "OpenGL error" "$WORK/run/err.txt")"
  echo "$name|$rc|$leaks|$sanitizer|$gl|$messages" >>"$RESULTS"
  if [ "$rc" != 0 ] || [ "$leaks" != 0 ] || [ "$sanitizer" != 0 ] || [ "$gl" != 0 ] || [ "$messages" != yes ]; then
    mkdir -p "$KEEP"
    local kept="$KEEP/$name.$(date +%s%N)"
    cp -r "$WORK/run" "$kept" 2>/dev/null; rm -f "$kept/media"
    echo "  $name: exit $rc, leaks $leaks, sanitizer $sanitizer, GL $gl, messages $messages (kept in $kept)"
  fi
  stop_run
}

# Each load prints a Begin and an End line per scene and no error.
pairs_ok() {
  [ "$(begins)" = $((7 * $1)) ] && [ "$(ends)" = $((7 * $1)) ] && ! grep -q "Error" "$WORK/run/out.txt"
}

case_altenter() {
  start_run 1024x768 "$MEDIA" No
  local ok=yes i
  wait_loads 1 300 || ok=no
  for i in $(seq "$COUNT"); do
    [ "$ok" = yes ] || break
    press alt+Return
    wait_loads $((i + 1)) 300 || ok=no
  done
  [ "$ok" = yes ] && ! pairs_ok $((COUNT + 1)) && ok=no
  finish_run altenter escape "$ok"
}

# Losses at random presents, three to a run: early in loading, later, and one more around an
# Alt+Enter; each loss makes the show reset its device and load again.
case_devloss() {
  local lost=0
  while [ "$lost" -lt "$COUNT" ]; do
    local first=$((1 + RANDOM % 20)) second=$((40 + RANDOM % 200)) third=$((300 + RANDOM % 300))
    start_run 1024x768 "$MEDIA" No "D3D9_LOSE_DEVICE_AT=$first,$second,$third"
    local ok=yes loads=1
    wait_loads 3 400 || ok=no
    if [ "$ok" = yes ]; then
      press alt+Return
      wait_loads 5 400 || ok=no
      loads=5
    fi
    [ "$ok" = yes ] && ! pairs_ok "$loads" && ok=no
    finish_run devloss escape "$ok"
    lost=$((lost + 3))
  done
}

# Waits until the show's window is there (the start-up question answered), or the program
# ends, or $1 seconds pass.
wait_window() {
  local deadline=$((SECONDS + $1))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -f "$WORK/rc" ] && return 1
    [ -n "$(show_window)" ] && return 0
    sleep 0.2
  done
  return 1
}

# The moments are counted from the window's appearance: loading starts there and takes about
# ten seconds (far longer under the sanitizers on a busy machine); the show runs after it.
# Before the window exists there is nothing to close, and the signal's default ends the process.
case_sigterm() {
  local i ok
  for i in $(seq "$COUNT"); do
    start_run 1024x768 "$MEDIA" No
    ok=yes
    wait_window 300 || ok=no
    sleep "$((1 + RANDOM % 30)).$((RANDOM % 10))"
    [ -n "$SHOW_PID" ] && kill -TERM "$SHOW_PID"
    finish_run sigterm wait "$ok"
  done
}

# The files the show reads (the TGA copies are for the software renderer tools).
media_files() {
  (cd "$MEDIA" && find . -type f ! -name '*.tga' ! -name '*.stamp' | sed 's|^\./||' | grep -E "${MEDIA_MATCH:-.}" | sort)
}

# A copy of the media (hard links) with $1 damaged in way $2.
damaged_media() {
  local file="$1" how="$2" copy="$3" size
  cp -al "$MEDIA/." "$copy"
  size=$(stat -c %s "$MEDIA/$file")
  rm "$copy/$file"
  case "$how" in
    missing) ;;
    empty) : >"$copy/$file" ;;
    half) head -c $((size / 2)) "$MEDIA/$file" >"$copy/$file" ;;
    random) head -c "$size" /dev/urandom >"$copy/$file" ;;
  esac
}

# The show either reports the damaged file and ends by itself, or goes on without it; either
# way it ends with 0 and frees everything. Ending by itself, its last line is an error.
case_media() {
  local files file how n=0
  mapfile -t files < <(media_files)
  if [ "$MEDIA_FILES" -gt 0 ] && [ "$MEDIA_FILES" -lt ${#files[@]} ]; then
    mapfile -t files < <(printf '%s\n' "${files[@]}" | shuf --random-source=<(yes "$SEED") -n "$MEDIA_FILES")
  fi
  local copies
  copies="$(mktemp -d /tmp/soak-media.XXXXXX)"
  for file in "${files[@]}"; do
    for how in missing empty half random; do
      n=$((n + 1))
      damaged_media "$file" "$how" "$copies/$n"
      start_run 1024x768 "$copies/$n" No
      local ok=yes
      if wait_loads 1 300; then
        echo "media|went on|$file $how" >>"$OUTCOMES"
        finish_run media escape yes
      else
        echo "media|ended|$file $how" >>"$OUTCOMES"
        [ -f "$WORK/rc" ] && tail -1 "$WORK/run/out.txt" | grep -q "Error" || ok=no
        finish_run media wait "$ok"
      fi
      rm -rf "${copies:?}/$n"
    done
  done
  rm -rf "$copies"
}

case_fullscreen() {
  start_run 640x480 "$MEDIA" Yes
  local ok=no line
  for _ in $(seq 600); do
    line="$(show_window)"
    [ -n "$line" ] && echo "$line" | grep -qE ' 640x480\+0\+0 ' && { ok=yes; break; }
    [ -f "$WORK/rc" ] && break
    sleep 0.2
  done
  [ "$ok" = yes ] && { wait_loads 1 300 || ok=no; }
  finish_run fullscreen escape "$ok"
}

RESULTS="$(mktemp /tmp/soak-results.XXXXXX)"
OUTCOMES="$(mktemp /tmp/soak-outcomes.XXXXXX)"
KEEP="$ROOT/soak-failures"
for c in "${CASES[@]}"; do
  declare -F "case_$c" >/dev/null || { echo "soak: unknown case $c"; exit 2; }
  started=$SECONDS
  echo "soak: $c ..."
  "case_$c"
  echo "soak: $c took $((SECONDS - started)) s"
done

# One line per case: runs, the exit codes seen (code x count), leaks, sanitizer reports,
# OpenGL errors, runs whose messages were as expected.
printf '\n| %-10s | %4s | %-14s | %-14s | %9s | %9s | %-8s |\n' case runs "exit codes" leaks sanitizer "GL errors" messages
printf '|%s|%s|%s|%s|%s|%s|%s|\n' ------------ ------ ---------------- ---------------- ----------- ----------- ----------
failed=0
for c in "${CASES[@]}"; do
  rows="$(grep "^$c|" "$RESULTS")"
  [ -n "$rows" ] || continue
  runs=$(echo "$rows" | wc -l)
  codes=$(echo "$rows" | cut -d'|' -f2 | sort | uniq -c | awk '{printf "%s%s x%s", (NR > 1 ? ", " : ""), $2, $1}')
  leaks=$(echo "$rows" | cut -d'|' -f3 | sort | uniq -c | awk '{printf "%s%s x%s", (NR > 1 ? ", " : ""), $2, $1}')
  san=$(echo "$rows" | cut -d'|' -f4 | awk '{s += $1} END {print s}')
  gl=$(echo "$rows" | cut -d'|' -f5 | awk '{s += $1} END {print s}')
  msg=$(echo "$rows" | cut -d'|' -f6 | grep -c '^yes$')
  printf '| %-10s | %4s | %-14s | %-14s | %9s | %9s | %3s of %-2s |\n' "$c" "$runs" "$codes" "$leaks" "$san" "$gl" "$msg" "$runs"
  echo "$rows" | grep -qv '|0|0|0|0|yes$' && failed=1
done
if [ -s "$OUTCOMES" ]; then
  echo
  echo "media: $(grep -c '|went on|' "$OUTCOMES") runs went on, $(grep -c '|ended|' "$OUTCOMES") ended by themselves"
fi
rm -f "$RESULTS" "$OUTCOMES"
exit "$failed"
