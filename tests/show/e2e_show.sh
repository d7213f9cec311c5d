#!/usr/bin/env bash
# End-to-end runs of the real show, each under its own Xvfb in a temporary working directory.
# The start-up question is answered "No" with xdotool (a window), keys are held down long enough
# for the show's polling to see them.
#
# Full run: the loading screen shows, the title becomes "OSTIN [QRX]" after at least ten
# seconds, Alt+Enter switches mode and the show loads again from its loading screen, Escape ends
# the program with 0, standard output holds one "Begin: ..." / "End." pair per scene and load,
# and memory.txt reports 0 leaks. A second run ends with Q the same way.
# Failure runs, on copies of the media with one file taken away (the first scene's model; the
# program that makes normal maps) or with a main-pass program the shader compiler crashes on:
# the first scene's Load fails with its messages in order, the program ends by itself with 0,
# and memory.txt reports 0 leaks.
#
# usage: e2e_show.sh <ostin executable> <media folder>
set -uo pipefail
OSTIN="$1"
MEDIA="$(cd "$2" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/../support/xsession.sh"

[ -f "$MEDIA/bagslogo/bloodbag.mm" ] || { echo "FAIL: no generated media in $MEDIA"; exit 1; }
WORK="$(mktemp -d)"
APP_OUT="$WORK/run/out.txt"
APP_ERR="$WORK/run/err.txt"
start_xvfb || fail "Xvfb did not start"

# Starts the show in a fresh working directory on media folder $1 and answers "No".
start_show() {
  rm -rf "$WORK/run"
  mkdir "$WORK/run"
  ln -s "$1" "$WORK/run/media"
  (cd "$WORK/run" && "$OSTIN" >out.txt 2>err.txt; echo $? >rc) &
  APP_PID=$!
  local box
  if box=$(wait_start_box 120 "$WORK/run/rc" "$WORK/run/err.txt"); then
    ANSWERED=$(date +%s.%N)
    click_start_box "$box" No
    return
  fi
  ANSWERED=$(date +%s.%N)
  # A box the display could not show counts as "No", as on Windows.
  grep -q "^MessageBoxA: " "$WORK/run/err.txt" || fail "the show started without asking"
  echo "note: the message box could not be shown: $(grep '^MessageBoxA: ' "$WORK/run/err.txt" | head -1)"
}

# Waits for the program's end; checks the exit code and memory.txt.
finish_show() {
  wait_file "$WORK/run/rc" 60 || fail "the show did not end"
  APP_PID=""
  local rc
  rc=$(cat "$WORK/run/rc")
  [ "$rc" = 0 ] || fail "exit code $rc"
  grep -q "^>> Memory Leaks: 0$" "$WORK/run/memory.txt" || fail "memory.txt: $(grep 'Memory Leaks' "$WORK/run/memory.txt")"
}

check_pairs() {
  local begins ends
  begins=$(grep -cE "^Begin: [0-9a-f]{8}$" "$WORK/run/out.txt")
  ends=$(grep -c "^End\.$" "$WORK/run/out.txt")
  [ "$begins" = "$1" ] && [ "$ends" = "$1" ] || fail "$begins Begin and $ends End lines, expected $1 each"
  grep -q "Error" "$WORK/run/out.txt" && fail "error messages"
}

wait_loaded() {
  local wid loaded
  read -r wid _ < <(wait_window '"OSTIN \[QRX\]"' 240 "$WORK/run/rc") || fail "title never became OSTIN [QRX]"
  loaded=$(date +%s.%N)
  awk "BEGIN { exit !($loaded - $ANSWERED >= 10.0) }" || fail "show started before ten seconds"
  echo "$wid"
}

# A copy of the media (a tree of links) without the named files; prints its folder.
media_without() {
  local copy
  copy="$(mktemp -d "$WORK/media.XXXXXX")"
  cp -rs "$MEDIA"/. "$copy/"
  for file in "$@"; do rm "$copy/$file" || return 1; done
  echo "$copy"
}

# failure_run NAME MEDIA LINE...: the show on MEDIA prints exactly LINE... besides its one
# "Begin: ..." line, and ends by itself.
failure_run() {
  local name="$1" media="$2" expected actual
  shift 2
  start_show "$media"
  finish_show
  expected="$(printf '%s\n' "$@")"
  actual="$(grep -v "^Begin: " "$WORK/run/out.txt")"
  [ "$(grep -cE "^Begin: [0-9a-f]{8}$" "$WORK/run/out.txt")" = 1 ] || fail "$name: expected one Begin line"
  [ "$actual" = "$expected" ] || fail "$name: unexpected messages"
  echo "$name: PASS"
}

full_run() {
  start_show "$1"
  local wid mean
  read -r wid _ < <(wait_window '.*\("ostin" "ostin"\)' 120 "$WORK/run/rc") || fail "no show window"
  # The loading picture appears once the device is ready, and stays while the scenes load.
  for _ in $(seq 60); do
    import -window root -crop 640x480+192+144 "$WORK/loading.png" 2>/dev/null
    mean=$(convert "$WORK/loading.png" -format "%[fx:mean]" info:)
    awk "BEGIN { exit !($mean > 0.01) }" && break
    sleep 0.5
  done
  awk "BEGIN { exit !($mean > 0.01) }" || fail "loading screen stayed black"

  wid=$(wait_loaded) || exit 1
  sleep 2
  # Alt+Enter: the show starts over from its loading screen in a new window.
  hold_key alt+Return 0.5 "$wid"
  ANSWERED=$(date +%s.%N)
  for _ in $(seq 100); do [ "$(grep -c '^Begin: ' "$WORK/run/out.txt")" -gt 7 ] && break; sleep 0.1; done
  wid=$(wait_loaded) || exit 1
  sleep 2
  hold_key Escape 0.5 "$wid"
  finish_show
  check_pairs 14
  echo "full run: PASS"
}

# Q ends the show like Escape.
quit_run() {
  start_show "$1"
  local wid
  wid=$(wait_loaded) || exit 1
  sleep 1
  hold_key q 0.5 "$wid"
  finish_show
  check_pairs 7
  echo "quit run: PASS"
}

full_run "$MEDIA"
quit_run "$MEDIA"
NO_MODEL="$(media_without bagslogo/bloodbag.mm)" || fail "could not copy the media"
failure_run "missing model" "$NO_MODEL" "Application: using Direct3D." \
  "Motion Error: file \"media/bagslogo/bloodbag.mm\" not found." \
  "Motion Error: failed loading scene \"media/bagslogo/bloodbag.mm\"." \
  "BagsLogo Error: Scene::Load() failed..." \
  "Error: BaseScene::Load() failed..."
NO_NORMALGEN="$(media_without shaders/normalgen.psh)" || fail "could not copy the media"
failure_run "missing normal-map program" "$NO_NORMALGEN" "Application: using Direct3D." \
  "Motion Error: RenderDeviceD3D::CreatePixelShader() -> Error compiling Pixel Shader." \
  "Motion Error: SceneD3D::GenerateNormalMaps() -> failed." \
  "Motion Error: SceneD3D::UpdateNormalMaps() -> failed." \
  "BagsLogo Error: SceneD3D::PreProcess() failed..." \
  "Error: BaseScene::Load() failed..."
# The compiler runs in a process of its own: its crash is one more failed compile, told on
# standard error with the file's name.
CRASHING="$(media_without shaders/blinn1.psh)" || fail "could not copy the media"
cp "$HERE/../../fuzz/shader/regressions/global_declared_again_with_another_type" "$CRASHING/shaders/blinn1.psh"
failure_run "program the compiler crashes on" "$CRASHING" "Application: using Direct3D." \
  "Motion Error: RenderDeviceD3D::CreatePixelShader() -> Error compiling Pixel Shader." \
  "Motion Error: SceneD3D::GenerateNormalMaps() -> failed." \
  "Motion Error: SceneD3D::UpdateNormalMaps() -> failed." \
  "BagsLogo Error: SceneD3D::PreProcess() failed..." \
  "Error: BaseScene::Load() failed..."
grep -q "^ERROR: media/shaders/blinn1.psh: the shader compiler \(stopped on signal 11\|ended with exit code\)" \
  "$WORK/run/err.txt" || fail "no word of the compiler's crash: $(cat "$WORK/run/err.txt")"
echo "PASS"
