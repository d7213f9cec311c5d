#!/usr/bin/env bash
# A tool run in its user's folder writes nothing there but what it is asked for: no leak report
# (memory.txt), not even its attempt in a folder it may not write to, and no report on the
# terminal when nothing leaked. OSTIN_LEAK_REPORT=FILE asks for the whole report in FILE.
#
# usage: leakreport_test.sh <fixture folder with cube.mm, cube.ma, checker.tga> <tool>...
#        (each tool: NAME=PATH; softrender and motionconv are run for real, every tool for --help)
set -uo pipefail
FIXTURE="$(cd "$1" && pwd)"
shift
WORK="$(mktemp -d)"
trap 'chmod -R u+w "$WORK"; rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

declare -A TOOLS
for arg in "$@"; do TOOLS[${arg%%=*}]="${arg#*=}"; done

# Root writes anywhere, so as root the tools run as nobody (the read-only folder must stop them).
chmod 755 "$WORK"
mkdir -p "$WORK/model" "$WORK/out" "$WORK/readonly"
cp "$FIXTURE"/{cube.mm,cube.ma,checker.tga} "$WORK/model/"
chmod 777 "$WORK/out"
chmod 555 "$WORK/readonly"
AS_USER=()
[ "$(id -u)" -eq 0 ] && AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups --)

# run LABEL ARGS...: the command from the folder in $HERE, its output kept in out/.
run() {
  local label="$1"
  shift
  (cd "$HERE" && "${AS_USER[@]}" "$@" >"$WORK/out/$label.out" 2>"$WORK/out/$label.err")
}

# clean LABEL: nothing was written in $HERE, and no leak report reached the terminal.
clean() {
  [ -z "$(ls -A "$HERE")" ] || fail "$1 left $(ls -A "$HERE") in its working folder"
  grep -q "Memory Leaks" "$WORK/out/$1.out" "$WORK/out/$1.err" && fail "$1 printed a leak report"
}

# In a folder the tools could write to, and in one they cannot.
mkdir -p "$WORK/writable"
chmod 777 "$WORK/writable"
for HERE in "$WORK/writable" "$WORK/readonly"; do
  at="$(basename "$HERE")"
  for name in "${!TOOLS[@]}"; do
    run "$name-help-$at" "${TOOLS[$name]}" --help || fail "$name --help in $at exited with $?"
    clean "$name-help-$at"
  done
  run "softrender-$at" "${TOOLS[softrender]}" ../model/cube.mm -o "../out/cube-$at.png" --size 64x48 \
    && [ -s "$WORK/out/cube-$at.png" ] || { cat "$WORK/out/softrender-$at.err"; fail "softrender in $at"; }
  clean "softrender-$at"
  run "motionconv-$at" "${TOOLS[motionconv]}" /usr/share/assimp/models/PLY/cube.ply -o "../out/cube-$at.mm" \
    && [ -s "$WORK/out/cube-$at.mm" ] || { cat "$WORK/out/motionconv-$at.err"; fail "motionconv in $at"; }
  clean "motionconv-$at"
done

# Asked for: the whole report in the file named, relative to where the tool was started (and on
# standard error, as the engine's report always goes to the debugger output too).
HERE="$WORK/readonly"
OSTIN_LEAK_REPORT=../out/report.txt run asked "${TOOLS[softrender]}" ../model/cube.mm -o ../out/asked.png --size 64x48 \
  || fail "softrender with OSTIN_LEAK_REPORT"
grep -q "^>> Memory Leaks: 0$" "$WORK/out/report.txt" 2>/dev/null || fail "no report in the file OSTIN_LEAK_REPORT names"
[ -z "$(ls -A "$WORK/readonly")" ] || fail "softrender with OSTIN_LEAK_REPORT wrote into its working folder"

[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
