#!/usr/bin/env bash
# Each OpenGL path of the Direct3D substitute draws the show's frames as the 4.5 path does:
# the whole show is captured at one frame a second on each path and the raw frames compared.
# The 3.3 and ES 3.0 paths are captured off screen too (no DISPLAY: SDL's EGL driver), where
# D3D9_GL must hold as well.
# Without clip control the vertex programs move depth from [0, 1] to GL's [-1, 1] (2z - w),
# which rounds differently in the last bit of the depth: where two surfaces nearly meet, a few
# pixels can take the other one (the show has frames with some twenty such pixels). A frame may
# differ from the 4.5 frame in at most one pixel in a thousand; any more is a fault (a flipped
# picture, culling or depth range differs almost everywhere).
# Usage: glpath_frames.sh CAPTURE MEDIA WORKDIR [FPS]
set -euo pipefail
CAPTURE="$1" MEDIA="$2" WORK="$3" FPS="${4:-1}"
[ -f "$MEDIA/neuron/neuron.mm" ] || { echo "SKIP: the show's media are not built in $MEDIA"; exit 77; }
mkdir -p "$WORK"
# Stands in for ffmpeg: keeps the raw BGRA frames the capture pipes to it, encodes nothing.
cat >"$WORK/ffmpeg" <<'SCRIPT'
#!/usr/bin/env bash
for a; do last="$a"; done
case "$*" in
  -version) echo "ffmpeg version (raw frames only)" ;;
  *"-f rawvideo"*) cat >"$RAW_FRAMES"; : >"$last" ;;
  *) : >"$last" ;;
esac
SCRIPT
chmod +x "$WORK/ffmpeg"
capture() {  # name [env...]
  local name="$1"
  shift
  env "$@" RAW_FRAMES="$WORK/$name.raw" "$CAPTURE" --media "$MEDIA" --quiet --fps "$FPS" \
    --size 320x240 --ffmpeg "$WORK/ffmpeg" -o "$WORK/$name.mp4" --timing "$WORK/$name.timing" \
    >"$WORK/$name.log" 2>&1 ||
    { echo "capture $name failed:"; cat "$WORK/$name.log"; return 1; }
}
capture 4.5 D3D9_GL=4.5
capture 3.3 D3D9_GL=3.3
capture 3.3-egl -u DISPLAY D3D9_GL=3.3
capture es3 D3D9_GL=es3
capture es3-egl -u DISPLAY D3D9_GL=es3
python3 - "$WORK" <<'SCRIPT'
import sys
work = sys.argv[1]
size = 320 * 240 * 4
limit = size // 4 // 1000
reference = open(f"{work}/4.5.raw", "rb").read()
status = 0
for other in ("3.3", "3.3-egl", "es3", "es3-egl"):
    frames = open(f"{work}/{other}.raw", "rb").read()
    if len(frames) != len(reference) or not frames:
        print(f"{other}: {len(frames) // size} frames, 4.5: {len(reference) // size}")
        status = 1
        continue
    worst, differing, deepest = 0, 0, 0
    for i in range(len(reference) // size):
        a, b = reference[i * size:(i + 1) * size], frames[i * size:(i + 1) * size]
        if a == b:
            continue
        differing += 1
        pixels = sum(1 for p in range(0, size, 4) if a[p:p + 4] != b[p:p + 4])
        worst = max(worst, pixels)
        deepest = max(deepest, max(abs(x - y) for x, y in zip(a, b)))
        if pixels > limit:
            print(f"{other}: frame {i} differs from the 4.5 frame in {pixels} pixels")
            status = 1
    print(f"{other}: {differing} of {len(reference) // size} frames differ from the 4.5 frames, "
          f"at most in {worst} pixels, by at most {deepest} in a channel")
sys.exit(status)
SCRIPT
