#!/usr/bin/env bash
# The software renderer on each scene's models at the show's camera (Camera01 of the scene's
# animation), one core, 640x480: scans the animation in steps, finds the heaviest moment and
# reports its frame time. Each moment is drawn with softrender --repeat; the frame time is the
# processor time of N + 1 draws less that of one draw (loading and writing the picture cancel
# out), divided by N, so a busy machine changes it little. softrender's own frames per second
# (wall clock) at the heaviest moment are shown beside it.
#
# usage: bench/soft/soft_scenes.sh [BUILD_DIR] [STEP_MS] [REPEAT]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
STEP="${2:-2500}"
REPEAT="${3:-20}"
SOFT="$BUILD/tools/softrender/softrender"
MEDIA="$BUILD/media"
PNG="$(mktemp --suffix=.png)"
trap 'rm -f "$PNG"' EXIT

# model (without .mm/.ma) and animation length in ms
MODELS=("bagslogo/bloodbag 24000" "bagslogo/logotipo 20000" "heartbeat/heart_open 22000"
  "tunnel/tunnel 45000" "group/group 30000" "lungs/lungs 60000" "spine/spine 28000"
  "neuron/neuron 60000")

# Processor seconds of one softrender run: perf's task clock where perf works, else user +
# system time from /usr/bin/time (10 ms steps: use a larger REPEAT).
if perf stat -e task-clock -x, true >/dev/null 2>&1; then
  cpu_seconds() {
    perf stat -e task-clock -x, taskset -c 0 "$SOFT" "$MEDIA/$1.mm" --anim "$MEDIA/$1.ma" --time "$2" \
      --repeat "$3" -o "$PNG" 2>&1 >/dev/null | awk -F, '/task-clock/ {print $1 / 1000}'
  }
else
  cpu_seconds() {
    /usr/bin/time -f "%U %S" -o /dev/stdout taskset -c 0 "$SOFT" "$MEDIA/$1.mm" --anim "$MEDIA/$1.ma" \
      --time "$2" --repeat "$3" -o "$PNG" 2>/dev/null | tail -1 | awk '{print $1 + $2}'
  }
fi

printf "%-22s %10s %14s %10s\n" model "heaviest" "ms (processor)" "fps (wall)"
for entry in "${MODELS[@]}"; do
  read -r model length <<<"$entry"
  worst=0
  worst_at=0
  for ((t = 0; t <= length; t += STEP)); do
    one="$(cpu_seconds "$model" "$t" 1)"
    many="$(cpu_seconds "$model" "$t" $((REPEAT + 1)))"
    ms="$(awk -v a="$one" -v b="$many" -v n="$REPEAT" 'BEGIN {printf "%.2f", 1000 * (b - a) / n}')"
    if awk -v m="$ms" -v w="$worst" 'BEGIN {exit !(m > w)}'; then
      worst="$ms"
      worst_at="$t"
    fi
  done
  fps="$(taskset -c 0 "$SOFT" "$MEDIA/$model.mm" --anim "$MEDIA/$model.ma" --time "$worst_at" \
    --repeat "$REPEAT" -o "$PNG" 2>/dev/null | sed -n 's/.*, \([0-9.]*\) frames per second/\1/p')"
  printf "%-22s %7s ms %14s %10s\n" "$model" "$worst_at" "$worst" "$fps"
done
