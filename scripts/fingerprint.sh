#!/usr/bin/env bash
# Writes what a build produces into a folder of hash lists, so two builds (before and after a
# change that should alter no behaviour) compare with one `diff -r`:
#   media.sha256    every generated media file
#   frames.hash     one hash per frame of the whole show, captured at --fps (default 2)
#   convert.sha256  motionconv's output for the show's models exported to glTF and read back,
#                   and for a set of foreign models from assimp-testmodels
#   renders.sha256  render and softrender pictures of those models
# Usage: scripts/fingerprint.sh BUILD_DIR OUT_DIR [--fps N]
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
OUT="$2"
FPS=2
[ "${3:-}" = --fps ] && FPS="$4"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

MEDIA="$BUILD/media"
CONV="$BUILD/tools/motionconv/motionconv"
RENDER="$BUILD/tools/render/render"
SOFT="$BUILD/tools/softrender/softrender"
MODELS=/usr/share/assimp/models

(cd "$MEDIA" && find . -type f ! -path './shaders/programs/*' -print0 | sort -z | xargs -0 sha256sum) \
  >"$OUT/media.sha256"

"$BUILD/tools/capture/capture" --media "$MEDIA" --no-encode --quiet --fps "$FPS" \
  --frame-hashes "$OUT/frames.hash" >"$WORK/capture.log" 2>&1 || { cat "$WORK/capture.log"; exit 1; }

# Each conversion lands in a folder of its own; a failure is recorded as a line, not fatal, so
# that refusing a file is part of the fingerprint too.
convert() {
  local name="$1"; shift
  mkdir -p "$WORK/conv/$name"
  if ! "$CONV" "$@" >"$WORK/conv/$name.log" 2>&1; then echo "failed" >"$WORK/conv/$name/FAILED"; fi
}
for mm in "$MEDIA"/*/*.mm; do
  scene="$(basename "$(dirname "$mm")")"; model="$(basename "$mm" .mm)"
  anim=()
  for ma in "$(dirname "$mm")"/*.ma; do [ -e "$ma" ] && anim=(--anim "$ma") && break; done
  convert "$scene-$model-glb" "$mm" -o "$WORK/conv/$scene-$model-glb/m.glb" "${anim[@]}"
  convert "$scene-$model-gltf" "$mm" -o "$WORK/conv/$scene-$model-gltf/m.gltf"
  convert "$scene-$model-back" "$WORK/conv/$scene-$model-glb/m.glb" -o "$WORK/conv/$scene-$model-back/m.mm" \
    --anim "$WORK/conv/$scene-$model-back/m.ma"
done
FOREIGN=(
  glTF2/BoxTextured-glTF/BoxTextured.gltf glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf
  glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb
  OBJ/spider.obj OBJ/box.obj OBJ/cube_with_vertexcolors.obj PLY/cube.ply STL/Spider_ascii.stl
  Collada/duck.dae Collada/teapots.DAE 3DS/TargetCameraAnim.3ds 3DS/test1.3ds FBX/box.fbx X/test.x
)
mkdir -p "$WORK/renders"
for f in "${FOREIGN[@]}"; do
  [ -e "$MODELS/$f" ] || continue
  name="$(echo "$f" | tr '/.' '__')"
  convert "$name" "$MODELS/$f" -o "$WORK/conv/$name/m.mm" --anim "$WORK/conv/$name/m.ma"
  if [ -e "$WORK/conv/$name/m.mm" ]; then
    "$RENDER" --media "$MEDIA" "$WORK/conv/$name/m.mm" -o "$WORK/renders/$name-d3d.png" --size 160x120 \
      >/dev/null 2>&1 || true
    "$SOFT" --media "$MEDIA" "$WORK/conv/$name/m.mm" -o "$WORK/renders/$name-soft.png" --size 160x120 \
      >/dev/null 2>&1 || true
  fi
done
(cd "$WORK/conv" && find . -type f ! -name '*.log' -print0 | sort -z | xargs -0 sha256sum) >"$OUT/convert.sha256"
(cd "$WORK/renders" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum) >"$OUT/renders.sha256"
echo "fingerprint of $BUILD in $OUT: $(wc -l <"$OUT/media.sha256") media files, $(wc -l <"$OUT/frames.hash") frames, $(wc -l <"$OUT/convert.sha256") converted files, $(wc -l <"$OUT/renders.sha256") pictures"
