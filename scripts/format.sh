#!/usr/bin/env bash
# Formats every C and C++ source of the project with clang-format, each folder by the nearest
# .clang-format above it (the engine and the show, the substitutes and the tools keep their own
# styles). --check changes nothing and fails when a file is not formatted.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' | grep -v '^media/')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run -Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
