#!/usr/bin/env bash
# Runs the browser tests in headless Chromium against a web build: GEMWOOD_WEB_DIR
# (default build-web/ at the top of the repo), served with the scores service by
# gemwood-scores (GEMWOOD_SCORES, default build/server/gemwood-scores) as ./build.sh serve
# does. Screenshots for people to look at go to GEMWOOD_WEB_SHOTS when it is set.
set -euo pipefail

# A folder given relative to where the caller stands, before moving to the repo's top.
if [ -n "${GEMWOOD_WEB_DIR:-}" ]; then
    GEMWOOD_WEB_DIR=$(realpath -m -- "$GEMWOOD_WEB_DIR")
fi
if [ -n "${GEMWOOD_WEB_SHOTS:-}" ]; then
    export GEMWOOD_WEB_SHOTS=$(realpath -m -- "$GEMWOOD_WEB_SHOTS")
fi
cd "$(dirname "$0")/../.."
export GEMWOOD_WEB_DIR="${GEMWOOD_WEB_DIR:-$PWD/build-web}"

if [ ! -f "$GEMWOOD_WEB_DIR/index.html" ]; then
    echo "tests/web: no web build in $GEMWOOD_WEB_DIR (./build.sh web makes one)" >&2
    exit 1
fi

export GEMWOOD_SCORES="${GEMWOOD_SCORES:-$PWD/build/server/gemwood-scores}"
if [ ! -x "$GEMWOOD_SCORES" ]; then
    echo "tests/web: no gemwood-scores at $GEMWOOD_SCORES (cmake --build build makes one)" >&2
    exit 1
fi

npm ci --prefix tests/web --no-audit --no-fund --loglevel=error > /dev/null
node --test --test-concurrency=1 tests/web/
