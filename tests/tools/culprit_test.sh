#!/usr/bin/env bash
# A tool that cannot read or write one of its files says so in one line naming that file and why,
# and writes nothing: not the engine's chain of messages, not a blame on the model for an
# output it cannot write. Files it is told to write are checked before the work starts.
#
# usage: culprit_test.sh <source folder> <tool>...   (each: NAME=PATH)
set -uo pipefail
SOURCE="$(cd "$1" && pwd)"
shift
declare -A TOOLS
for arg in "$@"; do TOOLS[${arg%%=*}]="${arg#*=}"; done

. "$SOURCE/tests/support/xsession.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

WORK="$(mktemp -d)"
start_xvfb || { echo "FAIL: Xvfb did not start"; exit 1; }
cd "$WORK" || exit 1
cp "$SOURCE"/tests/soft/data/{cube.mm,cube.ma,checker.tga} .
echo "not a model" >garbage.mm
echo "notes" >notes.txt
touch plain-file
mkdir folder.png
CUBE="$WORK/cube.mm"

# expect STATUS LINE TOOL ARGS...: the tool exits with STATUS and prints exactly one line,
# which starts with LINE (a fixed string), on standard error.
expect() {
  local status="$1" line="$2" name="$3"
  shift 3
  "${TOOLS[$name]}" "$@" >out.txt 2>err.txt
  local got=$?
  local all
  all="$(cat out.txt err.txt)"
  [ "$got" -eq "$status" ] || { fail "$name $*: exit $got, expected $status"; echo "$all"; return; }
  [ "$(wc -l <err.txt)" -eq 1 ] && [ ! -s out.txt ] || { fail "$name $*: not one line"; echo "$all"; return; }
  [[ "$(cat err.txt)" == "$line"* ]] || { fail "$name $*: expected \"$line...\""; echo "$all"; }
}

# render: the output, the model and the animation, each named when it is at fault.
expect 1 "render: cannot write /proc/x.png: /proc takes no new files" render "$CUBE" -o /proc/x.png
expect 1 "render: cannot write $WORK/missing/x.png: the folder $WORK/missing does not exist" \
  render "$CUBE" -o missing/x.png
expect 1 "render: cannot write $WORK/folder.png: it is a folder" render "$CUBE" -o folder.png
expect 1 "render: cannot write $WORK/plain-file/x.png: $WORK/plain-file is not a folder" \
  render "$CUBE" -o plain-file/x.png
expect 2 "render: -o x.jpg: the picture is a PNG; give a name ending in .png" render "$CUBE" -o x.jpg
expect 1 "render: cannot load $WORK/missing.mm: no such file" render missing.mm -o x.png
expect 1 "render: cannot load $WORK/garbage.mm: it has an invalid Motion Model signature" \
  render garbage.mm -o x.png
expect 1 "render: cannot load $WORK/missing.ma: no such file" render "$CUBE" --anim missing.ma -o x.png
expect 1 "render: cannot load $WORK/notes.txt: an animation's name ends in .ma" \
  render "$CUBE" --anim notes.txt -o x.png
expect 1 "render: cannot load $WORK/garbage.mm: an animation's name ends in .ma" \
  render "$CUBE" --anim garbage.mm -o x.png
# The viewer's counted run loads as its window does.
expect 1 "viewer: cannot load $WORK/missing.mm: no such file" viewer missing.mm --frames 1 -o x.png
expect 1 "viewer: cannot load $WORK/garbage.mm: it has an invalid Motion Model signature" \
  viewer garbage.mm --d3d --frames 1 -o x.png
expect 1 "viewer: cannot load $WORK/notes.txt: an animation's name ends in .ma" \
  viewer "$CUBE" --anim notes.txt --frames 1 -o x.png
# What the other tools write, checked before any work: the capture would otherwise fail only
# after the whole show, mediagen once for each of its files.
mkdir folder.mp4
expect 1 "softrender: cannot write folder.png: it is a folder" softrender "$CUBE" -o folder.png
expect 2 "softrender: -o x.jpg: the picture is a PNG" softrender "$CUBE" -o x.jpg
expect 1 "viewer: cannot write $WORK/missing/x.png: the folder $WORK/missing does not exist" \
  viewer "$CUBE" --frames 1 -o missing/x.png
expect 2 "viewer: -o x.jpg: the picture is a PNG" viewer "$CUBE" --frames 1 -o x.jpg
expect 1 "capture: cannot write $WORK/folder.mp4: it is a folder" capture -o folder.mp4
expect 2 "capture: -o $WORK/ostin: ffmpeg picks the container by the name's extension" capture -o ostin
expect 1 "capture: cannot write /proc/t: /proc takes no new files" capture --timing /proc/t
expect 1 "capture: cannot write $WORK/missing/h: the folder $WORK/missing does not exist" \
  capture --no-encode --frame-hashes missing/h
expect 1 "mediagen: cannot write /proc/x: /proc takes no new folders" mediagen -o /proc/x
expect 1 "mediagen: cannot write plain-file/media: plain-file is not a folder" mediagen -o plain-file/media music/
written="$(find . \( -name '*.png' -o -name '*.jpg' -o -name '*.mp4' -o -name 'ostin*' -o -name missing \) \
  ! -name folder.png ! -name folder.mp4)"
[ -z "$written" ] || fail "a refused command wrote $written"

[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
