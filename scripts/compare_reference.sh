#!/usr/bin/env bash
# Draws Khronos glTF sample models with three.js in headless Chromium and with our render, from
# the same camera and lights, and writes side-by-side sheets and a table of difference figures
# into docs/reference/: a check of motionconv's import, the materials and the lighting against a
# renderer that reads glTF itself.
#
# Needs Debian's chromium and node/npm (installed with apt-get when missing), and the npm registry
# the first time (three and puppeteer-core, pinned in scripts/reference/package.json, go into a
# cache folder). Not part of test.sh for that reason.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
OUT="$ROOT/docs/reference"
MODELS=""
BUILD_TOOLS=1
LIST=0

usage() {
  cat <<EOF
Usage: scripts/compare_reference.sh [options]

Draws each sample model with three.js (PBR and an engine-like Phong variant) and with render,
and writes a sheet per model and README.md with the figures into the output folder.

  -b, --build DIR     build folder whose tools/render/render is compared (default: build)
  -o, --out DIR       output folder (default: docs/reference)
  -m, --models A,B    only these models (README.md is then left as it is)
      --list          list the models and what each one covers
      --no-build      do not bring render up to date first
  -h, --help          this text

Environment: OSTIN_REFERENCE_CACHE, the folder for the npm modules (default
\${XDG_CACHE_HOME:-~/.cache}/ostin-reference); REFERENCE_COMMIT, how README.md names the sources
drawn (default: the build's source commit). The pictures of each model (references, ours,
difference, the model copy render reads) stay in BUILD/reference/.
EOF
}

fail() {
  echo "compare_reference: $*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  case "$1" in
  -b | --build) BUILD="$(realpath -m "${2:?$1 needs a folder}")"; shift 2 ;;
  -o | --out) OUT="$(realpath -m "${2:?$1 needs a folder}")"; shift 2 ;;
  -m | --models) MODELS="${2:?$1 needs model names}"; shift 2 ;;
  --list) LIST=1; shift ;;
  --no-build) BUILD_TOOLS=0; shift ;;
  -h | --help) usage; exit 0 ;;
  *) echo "compare_reference: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done

REFERENCE="$ROOT/scripts/reference"
CACHE="${OSTIN_REFERENCE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ostin-reference}"

# A Debian package when its command is missing; false when it cannot be had.
apt_install() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing Debian packages: $*"
  { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@"; } >&2
}

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  apt_install nodejs npm || true
  command -v node >/dev/null && command -v npm >/dev/null ||
    fail "node and npm are needed and could not be installed (apt-get install nodejs npm)"
fi
node_major="$(node -p 'process.versions.node.split(".")[0]')"
[ "$node_major" -ge 18 ] || fail "node 18 or later is needed, this is $(node --version)"

if [ "$LIST" -eq 1 ]; then
  exec node "$REFERENCE/run.mjs" --list
fi

if [ ! -x /usr/bin/chromium ]; then
  apt_install chromium || true
  [ -x /usr/bin/chromium ] || fail "Debian's chromium is needed at /usr/bin/chromium and could not be installed (apt-get install chromium)"
fi

# The modules are installed again whenever the pinned versions change.
if ! cmp -s "$REFERENCE/package.json" "$CACHE/package.json" || [ ! -d "$CACHE/node_modules/three" ] ||
  [ ! -d "$CACHE/node_modules/puppeteer-core" ]; then
  echo "Installing three and puppeteer-core into $CACHE"
  mkdir -p "$CACHE"
  rm -rf "$CACHE/node_modules" "$CACHE/package-lock.json"
  cp "$REFERENCE/package.json" "$CACHE/package.json"
  # Partial installs are not kept: a later run starts over.
  if ! (cd "$CACHE" && npm install --no-audit --no-fund --loglevel=error); then
    rm -rf "$CACHE/node_modules" "$CACHE/package.json"
    fail "npm could not install three and puppeteer-core (is the npm registry reachable?)"
  fi
fi

if [ "$BUILD_TOOLS" -eq 1 ]; then
  [ -f "$BUILD/CMakeCache.txt" ] || fail "$BUILD is not a configured build folder (cmake -S . -B $BUILD)"
  echo "Bringing render and motionconv up to date in $BUILD"
  cmake --build "$BUILD" -j"$(nproc)" --target render motionconv media_shaders >/dev/null ||
    fail "cannot build render in $BUILD"
fi
RENDER="$BUILD/tools/render/render"
[ -x "$RENDER" ] || fail "no render at $RENDER"

# render draws through OpenGL on an X display.
. "$ROOT/scripts/common.sh"
ensure_display || fail "no display, and no Xvfb could be started"

# What the sheet shows: the commit of the build's sources, and whether they hold changes.
source_dir="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$BUILD/CMakeCache.txt" 2>/dev/null)"
source_dir="${source_dir:-$ROOT}"
if [ -z "${REFERENCE_COMMIT:-}" ]; then
  if REFERENCE_COMMIT="$(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null)"; then
    git -C "$source_dir" diff --quiet HEAD -- tools game platform media ||
      REFERENCE_COMMIT="$REFERENCE_COMMIT with uncommitted changes"
  else
    REFERENCE_COMMIT="the sources in $source_dir"
  fi
fi

mkdir -p "$OUT"
REFERENCE_COMMIT="$REFERENCE_COMMIT" node "$REFERENCE/run.mjs" --render "$RENDER" --modules "$CACHE" \
  --work "$BUILD/reference" --out "$OUT" ${MODELS:+--models "$MODELS"}
echo "Sheets and README.md in $OUT"
