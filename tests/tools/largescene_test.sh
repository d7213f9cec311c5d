#!/usr/bin/env bash
# A model whose meshes hold more vertices together than 16-bit indices reach (the two-cylinder
# engine of Assimp's test models: 84,657 vertices) converts and then renders with the Direct3D
# renderer, as its software picture does: the scene takes 32-bit indices.
# Skips (77) when Assimp's test models are not installed.
#
# usage: largescene_test.sh <source folder> motionconv=PATH render=PATH softrender=PATH
set -uo pipefail
SOURCE="$(cd "$1" && pwd)"
shift
declare -A TOOLS
for arg in "$@"; do TOOLS[${arg%%=*}]="${arg#*=}"; done
MODEL=/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb
[ -e "$MODEL" ] || { echo "SKIP: $MODEL is not installed"; exit 77; }

. "$SOURCE/tests/support/xsession.sh"
WORK="$(mktemp -d)"
start_xvfb || { echo "FAIL: Xvfb did not start"; exit 1; }
cd "$WORK" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"${TOOLS[motionconv]}" "$MODEL" -o engine.mm >conv.txt 2>&1 || { cat conv.txt; echo "FAIL: motionconv"; exit 1; }
vertices="$(awk '/^\tVertices: / {n += $2} END {print n}' engine.mm)"
[ "$vertices" -gt 65536 ] || fail "the converted engine holds $vertices vertices, not more than 65,536"

for tool in render softrender; do
  if "${TOOLS[$tool]}" engine.mm -o "$tool.png" --size 160x120 >"$tool.txt" 2>&1; then
    [ -s "$tool.png" ] || fail "$tool wrote no picture"
  else
    fail "$tool: exit $?"
  fi
  grep -q "Error" "$tool.txt" && { fail "$tool reported an error"; cat "$tool.txt"; }
done
echo "$vertices vertices; $failures failure(s)"
[ "$failures" -eq 0 ]
