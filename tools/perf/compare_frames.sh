#!/bin/bash
# Runs every recorded game of tests/tools/sim/golden with two builds of the replay
# driver and compares, at several frames of each, the full trace (every pool)
# and the picture byte for byte. For changes that must not move a pixel or a
# generator draw: build the old revision in a folder of its own, then
#   tools/perf/compare_frames.sh OLD/bin/pikotama-sim build/bin/pikotama-sim
# Exit 0 when everything matches.
set -euo pipefail
old=$1 new=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/dat"
cp "$root"/dat/*.bmp "$root"/dat/*.wav "$work/game/dat/"
status=0 checked=0
for keys in "$root"/tests/tools/sim/golden/*.keys; do
    name=$(basename "$keys" .keys)
    read -r _ _ seed _ frames < "$keys"
    for n in 1 2 40 $((frames / 3)) $((frames / 2)) $((frames - 1)) "$frames"; do
        [ "$n" -ge 1 ] && [ "$n" -le "$frames" ] || continue
        for side in old new; do
            printf '0\r\n' > "$work/game/sav.dat"
            sim=$old; [ $side = new ] && sim=$new
            "$sim" --dir "$work/game" --seed "$seed" --frames "$n" --keys "$keys" --full \
                --trace "$work/$side.jsonl" --png "$work/$side.png" 2>/dev/null
        done
        if cmp -s "$work/old.png" "$work/new.png" && cmp -s "$work/old.jsonl" "$work/new.jsonl"; then
            checked=$((checked + 1))
        else
            echo "DIFFERS: $name after $n frames"
            status=1
        fi
    done
done
echo "$checked frames of $(ls "$root"/tests/tools/sim/golden/*.keys | wc -l) recorded games identical"
exit $status
