#!/usr/bin/env bash
# Builds Gemwood on Debian 12 and either starts it or runs the whole test suite.
#   ./build.sh play [game options]   install what is missing, build, start the game
#   ./build.sh test                  install what is missing, build, run every test
#   ./build.sh web                   build the browser's game into build-web/
#   ./build.sh serve [--port N] [--log]  build and serve the whole site on 127.0.0.1 (default
#                                    port 8080): the browser's game and the scores service
#   ./build.sh package               build the Debian package build/gemwood_*.deb
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
    libbox2d-dev libfontconfig-dev fonts-liberation2
    liblitehtml-dev
    libcli11-dev nlohmann-json3-dev libgtest-dev libpng-dev
    librsvg2-bin qoi lame appstream desktop-file-utils
    clang libclang-rt-14-dev
    emscripten dpkg-dev chromium
    xvfb xauth pngquant vorbis-tools fonttools
    libcpp-httplib-dev libssl-dev libsqlite3-dev libpq-dev postgresql postgresql-common libcurl4-openssl-dev
)
# The browser tests and the web server run on Node.js, their packages come through npm. A
# machine may have another release of Node.js installed outside Debian's packages, whose own
# package stands in for "npm" (and conflicts with Debian's): Debian's are installed only for a
# command that is missing.
NODE_PACKAGES=(node=nodejs npm=npm)

# Prints the package of each command that is missing.
missing_commands() {  # missing_commands COMMAND=PACKAGE...
    local c
    for c in "$@"; do
        command -v "${c%%=*}" > /dev/null || echo "${c#*=}"
    done
}

# Installs those of the given Debian packages that are not installed yet.
install_missing() {  # install_missing PACKAGE...
    local missing=() p
    for p in "$@"; do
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

# Runs every libFuzzer target at once for GEMWOOD_FUZZ_SECONDS (default 480) and prints the
# inputs each reached. New inputs stay in build-fuzz/corpus; a crash fails the run.
fuzz() {
    build build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DGEMWOOD_WERROR=ON -DGEMWOOD_FUZZ=ON
    local seconds=${GEMWOOD_FUZZ_SECONDS:-480} targets=(script recording settings run_record) pids=() total=0 failed=0
    mkdir -p build-fuzz/crashes
    for t in "${targets[@]}"; do
        mkdir -p "build-fuzz/corpus/$t"
        # The stored seeds are read, never added to; the targets' own output is closed.
        "build-fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=1024 -timeout=10 -print_final_stats=1 \
            -close_fd_mask=3 -artifact_prefix="build-fuzz/crashes/$t-" \
            "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t" > "build-fuzz/fuzz-$t.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!targets[@]}"; do
        local t=${targets[$i]} inputs
        if ! wait "${pids[$i]}"; then
            failed=1
            echo "fuzz_$t failed (build-fuzz/fuzz-$t.log); the input is kept in build-fuzz/crashes/:"
            for crash in build-fuzz/crashes/"$t"-*; do
                if [ -e "$crash" ]; then "build-fuzz/tests/fuzz/fuzz_$t" "$crash" 2>&1 | head -n 25 || true; fi
            done
        fi
        inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/fuzz-$t.log" | tail -n 1)
        echo "fuzz_$t: ${inputs:-0} inputs in $seconds s"
        total=$((total + ${inputs:-0}))
    done
    echo "fuzzing: $total inputs over ${#targets[@]} targets"
    return "$failed"
}

# The browser's game: the desktop tree renders the art and audio, the libraries come from
# Debian's sources built for the web once (build-emscripten/deps), then the game itself.
web() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build build --target assets
    local prefix
    prefix=$(tools/web/build-deps.sh build-emscripten/deps | tail -n 1)
    NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-emscripten -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DGEMWOOD_WERROR=ON -DGEMWOOD_WEB_DEPS="$prefix" -DGEMWOOD_PREBUILT_ASSETS="$PWD/build/assets" > /dev/null
    NODE_PATH=/usr/share/nodejs cmake --build build-emscripten
}

# The whole site on one origin, as a player's browser meets it: gemwood-scores serves the
# browser build beside the API, on a SQLite file of the build tree's (its daily secret made
# beside it at the first start). --port N (default 8080); --log prints a line per request.
serve() {
    local port=8080 quiet=(--quiet)
    while [ $# -gt 0 ]; do
        case "$1" in
            --port) port=${2:?--port needs a number}; shift 2 ;;
            --port=*) port=${1#--port=}; shift ;;
            --log) quiet=(); shift ;;
            *) echo "usage: $0 serve [--port N] [--log]" >&2; exit 2 ;;
        esac
    done
    web
    cmake --build build --target gemwood-scores
    mkdir -p build/site
    exec build/server/gemwood-scores --database build/site/scores.sqlite --web build-web --port "$port" "${quiet[@]}"
}

# Everything that any command needs.
install_all() {
    local node
    mapfile -t node < <(missing_commands "${NODE_PACKAGES[@]}")
    install_missing "${PACKAGES[@]}" "${node[@]}"
}

jobs=$(nproc)

case "${1:-}" in
    play)
        install_all
        build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
        shift
        exec ./build/gemwood "$@"
        ;;
    test)
        install_all
        # The release build renders the art and audio once; the sanitizer build reuses them.
        build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGEMWOOD_WERROR=ON
        ctest --test-dir build --output-on-failure -j "$jobs"
        build build-asan -DCMAKE_BUILD_TYPE=Debug -DGEMWOOD_WERROR=ON -DGEMWOOD_SANITIZE=ON \
            -DGEMWOOD_PREBUILT_ASSETS="$PWD/build/assets"
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --test-dir build-asan --output-on-failure -j "$jobs"
        fuzz
        web
        tests/web/run.sh
        ;;
    web)
        install_all
        web
        ;;
    package)
        install_all
        build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
        (cd build && cpack -G DEB)
        ;;
    serve)
        shift
        install_all
        serve "$@"
        ;;
    *)
        echo "usage: $0 play [game options] | test | web | serve [--port N] [--log] | package" >&2
        exit 2
        ;;
esac
