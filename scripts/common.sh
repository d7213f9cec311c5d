# Shared by run.sh and test.sh: Debian packages, the build, a display when there is none.
PACKAGES=(
  cmake g++ pkg-config make
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libepoxy-dev libgl1-mesa-dri mesa-utils
  glslang-dev glslang-tools spirv-cross libspirv-cross-c-shared-dev
  libstb-dev libjpeg62-turbo-dev libfreetype-dev fonts-dejavu-core
  libopenmpt-dev libsndfile1-dev libmp3lame-dev
  xvfb xdotool x11-utils ffmpeg imagemagick
  # SDL draws its message box with X core fonts; Xvfb's built-in ones do not match what it asks for
  xfonts-base
  clang libclang-rt-14-dev clang-format
  ccache libxxhash-dev libcli11-dev libassimp-dev assimp-testmodels libtinygltf-dev libimgui-dev spirv-tools
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

. "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xvfb.sh"

# Rebuilds of several checkouts share one compiler cache when ccache is there.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

# Starts a private Xvfb when no display is set; it ends with the calling script.
ensure_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    xvfb_start ":$n" -screen 0 1024x768x24
    trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && return 0; sleep 0.1; done
    return 1
  done
  return 1
}

# The libFuzzer targets of every loader of outside files, in a clang build of their own; each
# runs for a bounded time from its seed corpus and the kept regression inputs.
FUZZ_TARGETS=(loadmm_fuzz loadma_fuzz picture_fuzz loadtga_fuzz sample_fuzz module_fuzz shader_fuzz programcache_fuzz import_fuzz)
fuzz() {
  local dir="$1"
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSTIN_FUZZ=ON -DOSTIN_TESTS=OFF -DOSTIN_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target "${FUZZ_TARGETS[@]}"
  (cd "$dir" && ctest --output-on-failure -j"$(nproc)")
}

# The unit, substitute, engine and whole-show tests again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build of their own (the tests labelled "sanitize"). Any report
# fails its test: ASan and LSan end the process with an error, UBSan stops at the first finding.
# The media are the main build's ($2), which must be built first.
SANITIZE_TARGETS=(process_test misbehave utils_tests math_tests win32_tests xinput_tests timer_input_tests fmod_test fmod_output_test
  ostin_fmoderrors_test d3d9_tests d3dx9_test d3dx9_device_test motion_core_test d3d_render_test
  soft_tests show_tests)
sanitize() {
  local dir="$1" media="$2"
  # -O1 keeps the instrumented build quick and its reports' stacks close to the source.
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTIN_SANITIZE=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DOSTIN_BENCH=OFF "${launcher[@]}" >/dev/null
  [ -e "$dir/media" ] || ln -s "$media" "$dir/media"
  cmake --build "$dir" -j"$(nproc)" --target "${SANITIZE_TARGETS[@]}"
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    LSAN_OPTIONS="suppressions=$ROOT/tests/support/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest -L sanitize --output-on-failure -j"$(nproc)")
}
