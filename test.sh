#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the fuzz targets for a
# bounded time first, then the whole suite.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$ROOT/scripts/common.sh"
install_packages
build "$ROOT/build"
fuzz "$ROOT/build-fuzz"
ensure_display
cd "$ROOT/build"
ctest --output-on-failure -j"$(nproc)" "$@"
