#!/usr/bin/env bash
# Every tool's command line: --help prints the usage and exits 0; an unknown option or a bad
# value is named on standard error with exit status 2, and nothing is written.
#
# usage: commandline_test.sh <tool>...   (each: NAME=PATH)
set -uo pipefail
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect NAME STATUS PATTERN ARGS...: runs the tool, checks its status and that its output
# (standard error for a refusal, standard output for the help) matches PATTERN.
expect() {
  local name="$1" status="$2" pattern="$3"
  shift 3
  "${TOOLS[$name]}" "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$status" ] || { fail "$name $*: exit $got, expected $status"; cat err.txt; return; }
  local stream=err.txt
  [ "$status" -eq 0 ] && stream=out.txt
  grep -qE -- "$pattern" "$stream" || { fail "$name $*: no \"$pattern\" in its output"; cat "$stream"; }
}

declare -A TOOLS
for arg in "$@"; do TOOLS[${arg%%=*}]="${arg#*=}"; done

for name in "${!TOOLS[@]}"; do
  expect "$name" 0 "^Usage: $name" --help
  expect "$name" 2 "^$name: .*--bogus" --bogus
  expect "$name" 2 "^$name: .*--bogus" model.mm -o out.png --bogus
done
# One spelling of an option, one size limit, in every tool that has it.
for name in render softrender capture mediagen motionconv viewer; do
  expect "$name" 0 "^  -o,--output " --help
done
grep -qE -- "--out( |$)" out.txt && fail "viewer --help still lists --out beside --output"
expect render 2 "--size: wants WxH from 4x4 to 8192x8192, not \"8194x8\"" m.mm -o x.png --size 8194x8
expect softrender 2 "--size: wants WxH from 1x1 to 8192x8192, not \"8194x8\"" m.mm -o x.png --size 8194x8
expect viewer 2 "--size: wants WxH from 4x4 to 8192x8192, not \"8194x8\"" m.mm --frames 1 -o x.png --size 8194x8
expect capture 2 "--size: wants an even WxH from 16x16 to 8192x8192, not \"8194x8\"" --size 8194x8
expect viewer 2 "--frames needs -o FILE.png" m.mm --frames 1
expect viewer 2 "-o needs --frames N" m.mm --output x.png
expect render 2 "--glow" m.mm -o x.png --glow 1
expect softrender 2 "--fog: wants a colour 0xRRGGBB" m.mm -o x.png --fog blue
expect softrender 2 "output is given twice" m.mm a.png -o b.png
expect viewer 2 "--size" m.mm --size 2x2 --frames 1 -o x.png
expect capture 2 "--size: wants an even WxH" --size 641x480
expect capture 2 "--fps" --fps 0
expect capture 2 "past the end of the show" --end 400
expect capture 2 "--end must come after --start" --start 20 --end 10
expect mediagen 2 "-o DIR is required"
expect motionconv 0 "Diffuse = base colour, darkened towards a quarter" --help
expect motionconv 2 "^motionconv: .*--scale" in.glb -o x.mm --scale -1
expect motionconv 2 "^motionconv: .*output" in.glb
expect motionconv 2 "the model file must end in .mm" in.glb -o x.obj
ls ./*.png ./*.mp4 ./*.mm ./*.obj >/dev/null 2>&1 && fail "a refused command wrote a file"

[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
