#!/usr/bin/env bash
# The tools run from a folder outside the build and the install, with the user's paths relative
# to that folder: the build's render, softrender, viewer and capture, then the installed ones
# (cmake --install into a scratch prefix, whose layout and desktop entry are checked too), and
# the installed show plays from there through its launcher, under a private Xvfb.
#
# usage: anywhere_test.sh <build folder> <source folder>
set -uo pipefail
BUILD="$(cd "$1" && pwd)"
SOURCE="$(cd "$2" && pwd)"

. "$SOURCE/tests/support/xsession.sh"
# Failures are counted, so that one run reports every tool that fails.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f "$BUILD/media/bagslogo/bloodbag.mm" ] || { echo "FAIL: no generated media in $BUILD/media"; exit 1; }
WORK="$(mktemp -d)"
start_xvfb || { echo "FAIL: Xvfb did not start"; exit 1; }

mkdir -p "$WORK/elsewhere/model"
cp "$SOURCE"/tests/soft/data/{cube.mm,cube.ma,checker.tga} "$WORK/elsewhere/model/"
# A model of another program, which a tool converts with the converter found beside it.
GLB=/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb
[ -f "$GLB" ] && cp "$GLB" "$WORK/elsewhere/model/box.glb"
cd "$WORK/elsewhere" || exit 1

# A PNG that exists and is not one flat colour.
drawn() {
  [ -s "$1" ] && awk -v s="$(convert "$1" -format "%[fx:standard_deviation]" info: 2>/dev/null)" 'BEGIN { exit !(s > 0.02) }'
}

# run_tools LABEL RENDER SOFTRENDER VIEWER CAPTURE
run_tools() {
  local label="$1" out="$WORK/elsewhere/$1"
  mkdir -p "$out"
  "$2" model/cube.mm -o "$1/render.png" --anim model/cube.ma --time 80 --size 160x120 >"$out/render.log" 2>&1 \
    && drawn "$out/render.png" || { cat "$out/render.log"; fail "$label render"; }
  "$3" model/cube.mm -o "$1/softrender.png" --size 160x120 >"$out/softrender.log" 2>&1 \
    && drawn "$out/softrender.png" || { cat "$out/softrender.log"; fail "$label softrender"; }
  grep -q "using Direct3D" "$out/softrender.log" && fail "$label softrender announces Direct3D"
  if [ -f model/box.glb ]; then
    "$3" model/box.glb -o "$1/foreign.png" --size 160x120 >"$out/foreign.log" 2>&1 \
      && drawn "$out/foreign.png" || { cat "$out/foreign.log"; fail "$label softrender on a glTF file"; }
  fi
  "$4" model/cube.mm --d3d --frames 2 -o "$1/viewer.png" --size 160x120 >"$out/viewer.log" 2>&1 \
    && drawn "$out/viewer.png" || { cat "$out/viewer.log"; fail "$label viewer"; }
  "$5" --no-encode --quiet --start 0 --end 1 --fps 2 --frame-hashes "$1/capture.hash" >"$out/capture.log" 2>&1 \
    && [ "$(wc -l <"$out/capture.hash")" -eq 2 ] || { tail -5 "$out/capture.log"; fail "$label capture"; }
  echo "$label tools: done"
}

B="$BUILD/tools"
run_tools build "$B/render/render" "$B/softrender/softrender" "$B/viewer/viewer" "$B/capture/capture"

# --media: a media folder of another name is taken; a folder without shaders is refused.
ln -s "$BUILD/media" "$WORK/mymedia"
"$B/render/render" model/cube.mm -o given.png --size 64x48 --media "$WORK/mymedia" >given.log 2>&1 && drawn given.png \
  || { cat given.log; fail "render --media with a folder of another name"; }
"$B/render/render" model/cube.mm -o none.png --media "$WORK/elsewhere" >none.log 2>&1
[ $? -eq 1 ] && grep -q "is not a media folder" none.log && [ ! -e none.png ] || { cat none.log; fail "render --media on a folder without shaders"; }

P="$WORK/prefix"
cmake --install "$BUILD" --prefix "$P" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "cmake --install"; exit 1; }
for f in bin/ostin bin/ostin-render bin/ostin-softrender bin/ostin-viewer bin/ostin-capture bin/ostin-mediagen bin/ostin-motionconv \
  libexec/ostin/ostin share/ostin/media/shaders share/ostin/media/bagslogo/bloodbag.mm share/ostin/media/music/chip.it \
  share/applications/ostin.desktop share/icons/hicolor/scalable/apps/ostin.svg; do
  [ -e "$P/$f" ] || fail "the install has no $f"
done
[ -e "$P/share/ostin/media/.mediagen.stamp" ] && fail "the install holds the build's stamp file"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$P/share/applications/ostin.desktop" || fail "desktop entry"
fi
# The desktop entry starts the installed launcher by its path, whatever PATH holds; a staged
# install (DESTDIR) names the prefix the files will have, not the staging folder.
exec_line="$(grep '^Exec=' "$P/share/applications/ostin.desktop")"
[ "$exec_line" = "Exec=$P/bin/ostin" ] || fail "desktop entry: $exec_line, expected Exec=$P/bin/ostin"
DESTDIR="$WORK/stage" cmake --install "$BUILD" --prefix /opt/ostin >"$WORK/stage.log" 2>&1 \
  || { cat "$WORK/stage.log"; fail "cmake --install with DESTDIR"; }
exec_line="$(grep '^Exec=' "$WORK/stage/opt/ostin/share/applications/ostin.desktop" 2>/dev/null)"
[ "$exec_line" = "Exec=/opt/ostin/bin/ostin" ] || fail "staged desktop entry: $exec_line, expected Exec=/opt/ostin/bin/ostin"
rm -rf "$WORK/stage"
run_tools installed "$P/bin/ostin-render" "$P/bin/ostin-softrender" "$P/bin/ostin-viewer" "$P/bin/ostin-capture"

# The installed show from this folder: it runs in the user's state folder beside a link to the
# installed media. Answer "No" (a window), wait until it has loaded, end it with Escape.
export HOME="$WORK/home"
RUN="$HOME/.local/state/ostin"
("$P/bin/ostin" >"$WORK/show.out" 2>"$WORK/show.err"; echo $? >"$WORK/show.rc") &
APP_PID=$!
if box=$(wait_start_box 30 "$WORK/show.rc" "$WORK/show.err"); then
  click_start_box "$box" No
  if read -r wid _ < <(wait_window '"OSTIN \[QRX\]"' 240 "$WORK/show.rc"); then
    sleep 1
    hold_key Escape 0.5 "$wid"
  else
    fail "the installed show never finished loading"
  fi
else
  fail "the installed show did not ask its start-up question"
fi
wait_file "$WORK/show.rc" 30
APP_PID=""
[ "$(cat "$WORK/show.rc" 2>/dev/null)" = 0 ] || fail "the installed show exited with $(cat "$WORK/show.rc" 2>/dev/null)"
[ "$(grep -c '^End\.$' "$WORK/show.out")" = 7 ] || { cat "$WORK/show.out"; fail "the installed show did not load its seven scenes"; }
grep -q "Error" "$WORK/show.out" && fail "the installed show printed errors"
grep -q "^>> Memory Leaks: 0$" "$RUN/memory.txt" 2>/dev/null || fail "no clean memory.txt in $RUN"
[ -e "$WORK/elsewhere/memory.txt" ] && fail "a tool or the show wrote its leak report into the caller's folder"

[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
