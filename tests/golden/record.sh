#!/usr/bin/env bash
# Records the golden sessions again, after a change that is meant to change what the game
# does: ./tests/golden/record.sh build/gemwood
set -euo pipefail
game=${1:?usage: record.sh PATH/TO/gemwood}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

record() {  # NAME, then the game's options
    local name=$1; shift
    rm -rf "$work/data" && mkdir -p "$work/data"
    if [ -n "${FIXTURES:-}" ]; then eval "$FIXTURES"; fi
    "$game" --headless --no-ads --data-dir "$work/data" --record "$here/$name.rec" "$@" > /dev/null
    FIXTURES=
}

# The bot on medium from a first launch: the menu, runs, game overs, try again.
record bot-medium --autoplay --seed 3 --frames 4000
# The bot at night with every power-up unlocked, on hard.
FIXTURES='printf spook > "$work/data/theme.data"; printf 4 > "$work/data/nxMzUBnOeN.data"; printf 2 > "$work/data/difficulty.data"; printf "green horn" > "$work/data/char.data"'
record bot-spook-hard --autoplay --seed 8 --frames 4000
# A player's own session: options changed, a run steered by tilt, a pause.
cat > "$work/script.txt" <<'SCRIPT'
2100 tap 330 174
2800 tap 110 182
3000 tap 240 182
3200 tap 369 176
3500 tap 62 299
6500 tap 240 248
7200 tilt -0.2
8000 tilt 0.25
8600 tap 240 160
9800 tap 240 160
10400 tilt -0.1
16000 quit
SCRIPT
record player-options-run --seed 5 --script "$work/script.txt"
echo "recorded: $(ls "$here"/*.rec | xargs -n1 basename | tr '\n' ' ')"
