#!/usr/bin/env bash
# A fuzz campaign by time: each named target (all by default) runs for MINUTES of one core from
# its seed corpus and kept regressions, then its corpus is merged and minimised back into the
# source tree and every finding is copied to the target's regressions. Prints a table of inputs
# run, coverage and findings per target. Needs the fuzz build (./test.sh makes build-fuzz/).
#
# usage: scripts/fuzz-campaign.sh [--minutes N] [--jobs J] [TARGET...]
#   --jobs J runs J targets at a time (one core each).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build-fuzz"
MINUTES=20
JOBS=1
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) MINUTES="$2"; shift 2 ;;
    --jobs) JOBS="$2"; shift 2 ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done

# target: folder under build-fuzz/, seed corpus and regressions under the source tree, -max_len
declare -A WHERE=(
  [loadmm_fuzz]="fuzz/motion fuzz/motion/corpus/loadmm fuzz/motion/regressions/loadmm 4096"
  [loadma_fuzz]="fuzz/motion fuzz/motion/corpus/loadma fuzz/motion/regressions/loadma 4096"
  [picture_fuzz]="fuzz/d3dx9 fuzz/d3dx9/corpus fuzz/d3dx9/regressions 65536"
  [loadtga_fuzz]="fuzz/soft fuzz/soft/corpus fuzz/soft/regressions 70000"
  [sample_fuzz]="fuzz/fmod fuzz/fmod/corpus/sample fuzz/fmod/regressions/sample 65536"
  [module_fuzz]="fuzz/fmod fuzz/fmod/corpus/module fuzz/fmod/regressions/module 65536"
  [shader_fuzz]="fuzz/shader fuzz/shader/corpus fuzz/shader/regressions 8192"
  [programcache_fuzz]="fuzz/shader fuzz/shader/corpus_programcache fuzz/shader/regressions_programcache 4096"
  [import_fuzz]="fuzz/motionconv fuzz/motionconv/corpus fuzz/motionconv/regressions 65536"
)
# Assimp crashes, hangs and leaks on the inputs it is fuzzed with: that campaign goes on past
# them in forked runs, and keeps each such input.
declare -A EXTRA=(
  [import_fuzz]="-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -detect_leaks=0 -timeout=10"
)
# Assimp leaks on the errors it meets; the forked runs would stop at their leak reports.
declare -A LEAKS=([import_fuzz]=0)
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(import_fuzz picture_fuzz sample_fuzz module_fuzz loadtga_fuzz loadmm_fuzz loadma_fuzz shader_fuzz programcache_fuzz)

OUT="$BUILD/campaign"
mkdir -p "$OUT"

campaign() {
  local target="$1" folder corpus regressions maxlen
  read -r folder corpus regressions maxlen <<<"${WHERE[$target]}"
  local program="$BUILD/$folder/$target" work="$OUT/$target"
  [ -x "$program" ] || { echo "$target: not built ($program)" >"$work.result"; return; }
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/findings" "$ROOT/$regressions"
  # shellcheck disable=SC2086
  (cd "$work" && ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=${LEAKS[$target]:-1}" "$program" -max_total_time=$((MINUTES * 60)) -max_len="$maxlen" -timeout=60 \
    -rss_limit_mb=2048 -close_fd_mask=3 -artifact_prefix="$work/findings/" -print_final_stats=1 \
    ${EXTRA[$target]:-} "$work/corpus" "$ROOT/$corpus" "$ROOT/$regressions" >"$work/log.txt" 2>&1 || true)
  # The source corpus becomes the minimal set that covers what the campaign reached. The HLSL
  # target's coverage stops at the compiler's process, so a merge would throw away the seeds
  # that reach deep into the compiler: its corpus stays as it is.
  mkdir -p "$work/merged"
  "$program" -merge=1 -max_len="$maxlen" -timeout=60 -rss_limit_mb=2048 -close_fd_mask=3 \
    "$work/merged" "$ROOT/$corpus" "$work/corpus" >"$work/merge.txt" 2>&1 || true
  if [ "$target" != shader_fuzz ] && [ -n "$(ls -A "$work/merged")" ]; then
    rm -rf "${ROOT:?}/$corpus" && mkdir -p "$ROOT/$corpus" && cp "$work/merged"/* "$ROOT/$corpus/"
  fi
  local finding
  for finding in "$work/findings"/*; do
    [ -s "$finding" ] && cp "$finding" "$ROOT/$regressions/$target-$(basename "$finding")"
  done
  local runs cov files
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -1)
  [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$work/log.txt" | tail -1 | tr -d '#')
  cov=$(grep -o 'cov: [0-9]*' "$work/log.txt" | tail -1 | cut -d' ' -f2)
  files=$(ls "$ROOT/$corpus" | wc -l)
  printf '%-18s %8s min %12s inputs %7s edges %6s corpus files %3s findings\n' "$target" "$MINUTES" \
    "${runs:-?}" "${cov:-?}" "$files" "$(ls "$work/findings" | wc -l)" >"$work.result"
}

running=0
for target in "${TARGETS[@]}"; do
  [ -n "${WHERE[$target]:-}" ] || { echo "unknown target: $target" >&2; exit 2; }
  echo "fuzzing $target for $MINUTES min" >&2
  campaign "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then wait -n; running=$((running - 1)); fi
done
wait
for target in "${TARGETS[@]}"; do cat "$OUT/$target.result"; done
