#!/usr/bin/env bash
# Builds Gemwood on Debian 12 and either starts it or runs the whole test suite.
#   ./build.sh play [game options]   install what is missing, build, start the game
#   ./build.sh test                  install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
    libbox2d-dev libfontconfig-dev fonts-liberation2
    liblitehtml-dev
    libcli11-dev nlohmann-json3-dev libgtest-dev
    librsvg2-bin lame
)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

build() {  # build DIR [cmake options]
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" > /dev/null
    cmake --build "$dir"
}

jobs=$(nproc)

case "${1:-}" in
    play)
        install_missing
        build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
        shift
        exec ./build/gemwood "$@"
        ;;
    test)
        install_missing
        # The release build renders the art and audio once; the sanitizer build reuses them.
        build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGEMWOOD_WERROR=ON
        ctest --test-dir build --output-on-failure -j "$jobs"
        build build-asan -DCMAKE_BUILD_TYPE=Debug -DGEMWOOD_WERROR=ON -DGEMWOOD_SANITIZE=ON \
            -DGEMWOOD_PREBUILT_ASSETS="$PWD/build/assets"
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --test-dir build-asan --output-on-failure -j "$jobs"
        ;;
    *)
        echo "usage: $0 play [game options] | test" >&2
        exit 2
        ;;
esac
