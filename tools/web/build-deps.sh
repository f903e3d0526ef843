#!/usr/bin/env bash
# Builds the third-party libraries of the web build (SDL2, SDL2_image, SDL2_ttf, SDL2_mixer,
# FreeType, Box2D) from Debian's own source packages with Emscripten, into one prefix.
#   tools/web/build-deps.sh DEPS_DIR
# The prefix is DEPS_DIR/<key>/prefix, <key> following the source versions, this script and
# the compiler, so a finished prefix is reused as it is. The last line printed on stdout is its
# absolute path; progress goes to stderr. Sources are kept in DEPS_DIR/src.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 DEPS_DIR" >&2; exit 2; }

# Debian source package and version of each library. Should a point release replace a version,
# the newest one of the same upstream release is taken instead (with a warning).
SOURCES=(
    libsdl2=2.26.5+dfsg-1
    libsdl2-image=2.6.3+dfsg-1
    libsdl2-ttf=2.20.1+dfsg-2
    libsdl2-mixer=2.6.2+dfsg-2
    freetype=2.12.1+dfsg-5+deb12u4
    box2d=2.4.1-3
)
# What it builds with; ./build.sh installs them (PACKAGES there).
TOOLS=(emcc emcmake apt-get dpkg-source cmake ninja)

# emcc at -O2 needs acorn and friends from Debian's Node modules, whatever node is first in PATH.
export NODE_PATH=/usr/share/nodejs

# Progress goes to the caller's stderr (fd 3), also from inside redirected build steps.
exec 3>&2
log() { echo "build-deps: $*" >&3; }

for tool in "${TOOLS[@]}"; do
    command -v "$tool" > /dev/null || { log "$tool is missing: ./build.sh web installs what this needs"; exit 1; }
done

mkdir -p "$1"
DEPS_DIR=$(cd "$1" && pwd)
SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
EMCC_VERSION="$(emcc --version | head -n 1) / $(dpkg-query -W -f='${Version}' emscripten)"
KEY=$(printf '%s\n' "${SOURCES[@]}" "$EMCC_VERSION" "$(sha256sum < "$SCRIPT")" | sha256sum | cut -c1-16)
ROOT=$DEPS_DIR/$KEY
PREFIX=$ROOT/prefix
STAMP=$ROOT/complete

if [ -f "$STAMP" ]; then
    echo "$PREFIX"
    exit 0
fi

# Another run on the same folder (a second build tree, say) finishes first and is reused.
exec 9> "$DEPS_DIR/.lock"
flock 9
if [ -f "$STAMP" ]; then
    echo "$PREFIX"
    exit 0
fi

SRC=$DEPS_DIR/src
JOBS=$(nproc)

# --- Sources ----------------------------------------------------------------------------------
# apt-get source runs on a private sources list, index folder and cache: the machine's own apt
# configuration and state stay as they are, and no root is needed for it.
APT_DIR=$SRC/apt
APT_OPTS=(
    -o Dir::Etc::SourceList="$APT_DIR/sources.list" -o Dir::Etc::SourceParts=-
    -o Dir::State::Lists="$APT_DIR/lists" -o Dir::Cache="$APT_DIR/cache"
)
# As root apt would hand the download to its _apt user, who may not reach DEPS_DIR.
[ "$(id -u)" -ne 0 ] || APT_OPTS+=(-o APT::Sandbox::User=root)

# Prints a deb-src line for each deb entry of the machine (same mirror, suites, components, key).
deb_src_lines() {
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' /etc/apt/sources.list
    fi
    local f=/etc/apt/sources.list.d/debian.sources
    [ -f "$f" ] || return 0
    # deb822: blank-line separated stanzas; a field may go on over indented lines (inline keys).
    awk '
        function flush() {
            if (types ~ /(^|[[:space:]])deb($|[[:space:]])/ && enabled !~ /^[Nn][Oo]$/ && uris != "") {
                opts = (key ~ /^\//) ? "[signed-by=" key "] " : ""
                n = split(uris, u, /[[:space:]]+/); m = split(suites, s, /[[:space:]]+/)
                for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
                    if (u[i] != "" && s[j] != "") print "deb-src " opts u[i] " " s[j] " " comps
            }
            types = uris = suites = comps = key = enabled = ""
        }
        /^[[:space:]]*#/ { next }
        /^[[:space:]]*$/ { flush(); next }
        /^[[:space:]]/ { next }
        {
            name = tolower($0); sub(/:.*/, "", name)
            value = $0; sub(/^[^:]*:[[:space:]]*/, "", value); sub(/[[:space:]]+$/, "", value)
            if (name == "types") types = value
            else if (name == "uris") uris = value
            else if (name == "suites") suites = value
            else if (name == "components") comps = value
            else if (name == "signed-by") key = value
            else if (name == "enabled") enabled = value
        }
        END { flush() }
    ' "$f"
}

# Unpacks each missing source into SRC/<package>-<pinned version>; the file .debian-version,
# written last, holds the version actually unpacked.
fetch_sources() {
    local wanted=() s pkg pin
    for s in "${SOURCES[@]}"; do
        pkg=${s%%=*} pin=${s#*=}
        [ -f "$SRC/$pkg-$pin/.debian-version" ] || wanted+=("$s")
    done
    [ ${#wanted[@]} -eq 0 ] && return
    mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$SRC/download"
    deb_src_lines | awk '!seen[$0]++' > "$APT_DIR/sources.list"
    [ -s "$APT_DIR/sources.list" ] || { log "no deb entry found in the machine's apt sources"; exit 1; }
    log "fetching sources: ${wanted[*]%%=*}"
    apt-get "${APT_OPTS[@]}" update -qq >&2
    local request=() versions=() served ver upstream
    for s in "${wanted[@]}"; do
        pkg=${s%%=*} pin=${s#*=} upstream=${pin%-*}
        served=$(apt-cache "${APT_OPTS[@]}" showsrc --only-source "$pkg" | sed -n 's/^Version: //p' | sort -u)
        if grep -qxF -- "$pin" <<< "$served"; then
            ver=$pin
        else
            ver=$(awk -v u="$upstream" 'index($0, u "-") == 1 && index(substr($0, length(u) + 2), "-") == 0' \
                  <<< "$served" | sort -V | tail -n 1)
            [ -n "$ver" ] || { log "$pkg $upstream is not served (served: ${served//$'\n'/ })"; exit 1; }
            log "warning: $pkg $pin is no longer served, using $ver"
        fi
        request+=("$pkg=$ver") versions+=("$ver")
    done
    (cd "$SRC/download" && apt-get "${APT_OPTS[@]}" source --download-only -qq "${request[@]}" >&2)
    local i
    for i in "${!wanted[@]}"; do
        pkg=${wanted[$i]%%=*} pin=${wanted[$i]#*=} ver=${versions[$i]}
        # Unpacked beside the tarballs, which dpkg-source would otherwise link next to the tree.
        rm -rf "$SRC/$pkg-$pin" "$SRC/download/$pkg-$pin"
        (cd "$SRC/download" && dpkg-source -x "${pkg}_$ver.dsc" "$pkg-$pin" > "$pkg-$pin.log" 2>&1) ||
            { cat "$SRC/download/$pkg-$pin.log" >&2; exit 1; }
        echo "$ver" > "$SRC/download/$pkg-$pin/.debian-version"
        mv "$SRC/download/$pkg-$pin" "$SRC/$pkg-$pin"
    done
}

source_dir() {  # source_dir PACKAGE
    local s
    for s in "${SOURCES[@]}"; do
        [ "${s%%=*}" != "$1" ] || { echo "$SRC/$1-${s#*=}"; return; }
    done
    exit 1
}

fetch_sources

# --- Builds -----------------------------------------------------------------------------------
# A previous, unfinished attempt under the same key is started over.
rm -rf "$ROOT"
mkdir -p "$ROOT/build" "$ROOT/logs" "$PREFIX"

# -sUSE_SDL=0: without it emcc puts its own SDL 1 headers on the include path.
COMMON=(
    -G Ninja -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_FLAGS=-sUSE_SDL=0 -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX"
    # The Emscripten toolchain finds packages only under its root paths.
    -DCMAKE_FIND_ROOT_PATH="$PREFIX"
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
)
CXX_OPTS=(-DCMAKE_CXX_FLAGS=-sUSE_SDL=0 -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG")  # for the projects with C++

# build NAME PACKAGE [cmake options]: configures, builds and installs one library, logging to
# ROOT/logs/NAME.log.
build() {
    local name=$1 dir; dir=$(source_dir "$2"); shift 2
    local logf=$ROOT/logs/$name.log
    log "$name: configuring"
    if ! { emcmake cmake -S "$dir" -B "$ROOT/build/$name" "${COMMON[@]}" "$@" &&
           { log "$name: compiling"; cmake --build "$ROOT/build/$name" -j "$JOBS"; } &&
           cmake --install "$ROOT/build/$name"; } > "$logf" 2>&1; then
        log "$name failed; the end of $logf:"
        tail -n 40 "$logf" >&2
        return 1
    fi
    log "$name: done"
}

# Runs the given functions at once and fails, once all have ended, if any of them failed.
together() {
    local pids=() f failed=0 p
    for f in "$@"; do "$f" & pids+=($!); done
    for p in "${pids[@]}"; do wait "$p" || failed=1; done
    return "$failed"
}

sdl2() {
    # Only Emscripten's own drivers (plus the dummy ones, for runs under Node) are wanted; the
    # options below also skip configure checks for features that are never used here.
    build sdl2 libsdl2 "${CXX_OPTS[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
        -DSDL2_DISABLE_UNINSTALL=ON -DSDL_SYSTEM_ICONV=OFF -DSDL_LIBSAMPLERATE=OFF \
        -DSDL_DISKAUDIO=OFF -DSDL_OFFSCREEN=OFF -DSDL_HIDAPI=OFF -DSDL_CCACHE=OFF
}
freetype_then_box2d() {
    build freetype freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
    build box2d box2d "${CXX_OPTS[@]}" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
}
sdl2_image() {
    # PNG only: loaded by the bundled stb_image, saved by the bundled miniz.
    local off=() f
    for f in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do off+=("-DSDL2IMAGE_$f=OFF"); done
    build sdl2_image libsdl2-image -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
        -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_BACKEND_STB=ON \
        -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=ON "${off[@]}"
}
sdl2_ttf() {
    build sdl2_ttf libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
}
sdl2_mixer() {
    # WAV, MP3 (the music) and Ogg Vorbis (the web package's sound effects), the last two
    # through the decoders bundled with the sources.
    build sdl2_mixer libsdl2-mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
        -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_WAVE=ON \
        -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
        -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
        -DSDL2MIXER_VORBIS=STB
}

# SDL2's configure runs its checks one at a time for minutes: FreeType and Box2D are built
# meanwhile, and the three SDL2 add-ons together once SDL2 and FreeType are in place.
together sdl2 freetype_then_box2d
together sdl2_image sdl2_ttf sdl2_mixer

printf '%s\n' "${SOURCES[@]}" "emcc: $EMCC_VERSION" > "$PREFIX/versions.txt"
for s in "${SOURCES[@]}"; do
    echo "${s%%=*} unpacked: $(cat "$(source_dir "${s%%=*}")/.debian-version")" >> "$PREFIX/versions.txt"
done
rm -rf "$ROOT/build"
touch "$STAMP"
log "libraries ready"
echo "$PREFIX"
