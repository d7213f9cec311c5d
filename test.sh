#!/usr/bin/env bash
# Installs what is missing, checks that every source is formatted, builds everything and runs
# every test: the fuzz targets for a bounded time first, then the unit, substitute, engine and whole-show tests under the
# sanitizers, then the whole suite.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$ROOT/scripts/common.sh"
install_packages
"$ROOT/scripts/format.sh" --check
build "$ROOT/build"
fuzz "$ROOT/build-fuzz"
ensure_display
# OSTIN_SANITIZE_STAGE=0 skips the sanitizer stage (for a quick run while working).
[ "${OSTIN_SANITIZE_STAGE:-1}" = 0 ] || sanitize "$ROOT/build-asan" "$ROOT/build/media"
cd "$ROOT/build"
ctest --output-on-failure -j"$(nproc)" "$@"
