#!/usr/bin/env bash
# Web (WebAssembly/WebGL2) build of the show.
#   scripts/web.sh deps   build SDL2 and libopenmpt for wasm32 from Debian's source
#                         packages into a cache outside the repository (once per version)
#   scripts/web.sh dep NAME   only the one package NAME (libsdl2 or libopenmpt)
#   scripts/web.sh        the deps stage; building the show itself is not written yet
# OSTIN_WEB_CACHE overrides the cache folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache="${OSTIN_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ostin-web}"
jobs="${WEB_JOBS:-2}"
mkdir -p "$cache/logs"

# Debian's emscripten is frozen and offline: its node tools need Debian's node modules,
# and the library cache it ships is read-only, so ours lives beside the packages.
export NODE_PATH=/usr/share/nodejs
export EM_CACHE="$cache/em-cache"
export EM_FROZEN_CACHE=

say() { printf '[web] %s\n' "$*"; }
die() { printf '[web] FAILED: %s\n' "$*" >&2; exit 1; }

# step NAME LOG CMD...: runs CMD with its output in LOG, times it, and turns a failure
# into one line naming the step and its log.
step() {
    local name="$1" log="$2"
    shift 2
    say "$name ..."
    local t0=$SECONDS
    if ! "$@" >"$log" 2>&1; then
        die "$name (log: $log)"
    fi
    say "$name done in $((SECONDS - t0)) s"
}

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

need_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    step "apt-get update" "$cache/logs/apt-update.log" as_root apt-get update
    step "apt-get install ${missing[*]}" "$cache/logs/apt-install.log" \
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# apt-get source needs deb-src lines for the same suites as the binary ones.
ensure_deb_src() {
    if grep -rqs '^\s*\(Types:.*deb-src\|deb-src\s\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    local src=/etc/apt/sources.list.d/debian.sources
    [ -f "$src" ] || die "no deb-src entry and no $src to copy it from"
    say "adding deb-src entries in /etc/apt/sources.list.d/ostin-web-src.sources"
    sed 's/^Types:.*/Types: deb-src/' "$src" | as_root tee /etc/apt/sources.list.d/ostin-web-src.sources >/dev/null
    step "apt-get update (deb-src)" "$cache/logs/apt-update-src.log" as_root apt-get update
}

src_version() {
    apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V | tail -1
}

# fetch NAME: unpacks Debian's source package NAME into $dir/src (once).
fetch() {
    local name="$1"
    if [ -d "$dir/src" ]; then return 0; fi
    rm -rf "$dir/dl" && mkdir -p "$dir/dl"
    step "$name: apt-get source" "$dir/fetch.log" \
        bash -c "cd '$dir/dl' && apt-get source --only-source '$name=$ver'"
    local top
    top="$(find "$dir/dl" -mindepth 1 -maxdepth 1 -type d | head -1)"
    [ -n "$top" ] || die "$name: apt-get source unpacked nothing (log: $dir/fetch.log)"
    mv "$top" "$dir/src"
    rm -rf "$dir/dl"
}

build_libsdl2() {
    local b="$dir/build"
    rm -rf "$b" "$dir/prefix"
    step "libsdl2: configure" "$dir/configure.log" \
        emcmake cmake -S "$dir/src" -B "$b" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$dir/prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    step "libsdl2: build" "$dir/build.log" nice -n 10 cmake --build "$b" -j"$jobs"
    step "libsdl2: install" "$dir/install.log" cmake --install "$b"
}

# The show's music is one Impulse Tracker module, which libopenmpt decodes itself:
# every optional codec and the player program stay out.
build_libopenmpt() {
    local b="$dir/build"
    rm -rf "$b" "$dir/prefix"
    mkdir -p "$b"
    # emconfigure's config.sub refuses wasm32; any 32-bit host makes configure cross-compile.
    step "libopenmpt: configure" "$dir/configure.log" bash -c "cd '$b' && emconfigure '$dir/src/configure' \
        --host=i686-pc-linux-gnu --prefix='$dir/prefix' --enable-static --disable-shared \
        --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
        --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
        --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac"
    step "libopenmpt: build" "$dir/build.log" nice -n 10 emmake make -C "$b" -j"$jobs"
    step "libopenmpt: install" "$dir/install.log" emmake make -C "$b" install
}

# dep NAME: one source package, cached under NAME-VERSION with a stamp written last,
# so an interrupted build starts over and a finished one is never redone.
dep() {
    local name="$1"
    ver="$(src_version "$name")"
    if [ -z "$ver" ]; then
        # Offline with a cache but no package lists: use the newest cached build.
        dir="$(find "$cache" -maxdepth 1 -type d -name "$name-*" | sort -V | tail -1)"
        [ -n "$dir" ] && [ -f "$dir/.done" ] || die "$name: no source version known to apt and nothing cached"
        ver="${dir##*/$name-}"
    fi
    dir="$cache/$name-$ver"
    prefixes+=("$dir/prefix")
    mkdir -p "$dir"
    # Two runs at once would wipe each other's build folder: the second waits.
    exec {lock}>"$dir/.lock"
    flock "$lock"
    if [ -f "$dir/.done" ]; then
        say "$name $ver: cached in $dir"
        return 0
    fi
    say "$name $ver: building into $dir"
    fetch "$name"
    "build_${name}"
    touch "$dir/.done"
    exec {lock}>&-
}

# Unoptimised, so the link reuses the debug libc that the configure checks already put
# in the cache instead of building the release one.
check() {
    local out="$cache/check" sdl="${prefixes[0]}" mpt="${prefixes[1]}"
    mkdir -p "$out"
    step "check: em++ link" "$out/link.log" em++ -std=c++17 "$here/web/check.cpp" \
        -I"$sdl/include/SDL2" -I"$mpt/include" -L"$sdl/lib" -L"$mpt/lib" -lSDL2 -lopenmpt \
        '-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=["$autoResumeAudioContext","$dynCall"]' \
        -o "$out/check.js"
    step "check: node" "$out/run.log" node "$out/check.js"
    say "check: $(cat "$out/run.log")"
}

deps() {
    local t0=$SECONDS
    need_packages emscripten dpkg-dev cmake make
    ensure_deb_src
    prefixes=()
    dep libsdl2
    dep libopenmpt
    check
    say "deps ready in $((SECONDS - t0)) s; prefixes: ${prefixes[*]}"
}

case "${1:-}" in
deps) deps ;;
dep)
    # One package alone, e.g. to build two at once on a machine with cores to spare. Only
    # once the Emscripten cache holds its libc: two first links at once race to build it
    # and one fails ("symbol exported via --export not found: __funcs_on_exit").
    [ $# -eq 2 ] || die "usage: $0 dep libsdl2|libopenmpt"
    need_packages emscripten dpkg-dev cmake make
    ensure_deb_src
    prefixes=()
    dep "$2"
    ;;
"")
    deps
    say "building the show for the web is not written yet"
    ;;
*) die "usage: $0 [deps | dep NAME]" ;;
esac
