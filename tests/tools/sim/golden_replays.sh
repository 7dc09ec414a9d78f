#!/bin/bash
# The recorded games of tests/tools/sim/golden, replayed by another build's
# driver (the wasm one under node, the Windows one under Wine): the traces
# must match byte for byte, from the keys files and from the replay files
# the native driver recorded of them (tests/replay/*.pkr). With the native driver given as the third
# argument, the last frame of each replay, and a busy play frame with sparks,
# are also compared pixel for pixel with the native ones: the other build's
# blend kernels and text against the native build's.
# Usage: golden_replays.sh NAME "DRIVER COMMAND" [NATIVE_SIM]
#   e.g. golden_replays.sh wasm "node build-web/pikotama-sim.js" build/bin/pikotama-sim
set -euo pipefail
side=$1
read -r -a driver <<< "$2"
native=${3:-}
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# replay SIDE NAME FRAMES: runs the scenario's keys for FRAMES frames into $work/SIDE-NAME-FRAMES.
replay() {
  local who=$1 name=$2 frames=$3 keys=$root/tests/tools/sim/golden/$2.keys seed
  read -r _ _ seed _ _ < "$keys"
  local dir=$work/$who-$name-$frames
  mkdir -p "$dir/dat"
  cp "$root"/dat/*.bmp "$root"/dat/*.wav "$dir/dat/"
  printf '0\r\n' > "$dir/sav.dat"
  local args=(--dir "$dir" --seed "$seed" --frames "$frames" --keys "$keys" --trace "$dir/trace.jsonl" --rgb "$dir/last.rgb")
  if [ "$who" = other ]; then "${driver[@]}" "${args[@]}"; else "$native" "${args[@]}"; fi
}

# same_frame NAME FRAMES: the two sides' last frames agree.
same_frame() {
  if cmp -s "$work/native-$1-$2/last.rgb" "$work/other-$1-$2/last.rgb"; then
    echo "ok   $1: frame $2"
  else
    echo "FAIL $1: the $side frame $2 differs from the native one"; fail=1
  fi
}

for keys in "$root"/tests/tools/sim/golden/*.keys; do
  name=$(basename "$keys" .keys)
  read -r _ _ _ _ frames < "$keys"
  replay other "$name" "$frames"
  if cmp -s "$root/tests/tools/sim/golden/$name.jsonl" "$work/other-$name-$frames/trace.jsonl"; then
    echo "ok   $name: trace"
  else
    echo "FAIL $name: the $side trace differs from the recorded one"; fail=1
  fi
  if [ -n "$native" ]; then
    replay native "$name" "$frames"
    same_frame "$name" "$frames"
  fi
done
for pkr in "$root"/tests/replay/*.pkr; do
  name=$(basename "$pkr" .pkr)
  read -r _ _ _ _ frames < "$root/tests/tools/sim/golden/$name.keys"
  dir=$work/other-$name-replay
  mkdir -p "$dir/dat"
  cp "$root"/dat/*.bmp "$root"/dat/*.wav "$dir/dat/"
  "${driver[@]}" --dir "$dir" --replay "$pkr" --frames "$frames" --trace "$dir/trace.jsonl"
  if cmp -s "$root/tests/tools/sim/golden/$name.jsonl" "$dir/trace.jsonl"; then
    echo "ok   $name: trace of its replay file"
  else
    echo "FAIL $name: the $side trace of its replay file differs from the recorded one"; fail=1
  fi
done
# Today's game: each day's keys in tests/replay/daily, played as that day's
# game and recorded, give the daily example replay byte for byte, which the
# driver's check accepts.
for keys in "$root"/tests/replay/daily/*.keys; do
  day=$(basename "$keys" .keys)
  read -r _ _ _ _ frames < "$keys"
  dir=$work/other-daily-$day
  mkdir -p "$dir/dat"
  cp "$root"/dat/*.bmp "$root"/dat/*.wav "$dir/dat/"
  printf '0\r\n' > "$dir/sav.dat"
  "${driver[@]}" --dir "$dir" --daily "$day" --frames "$frames" --keys "$keys" --record "$dir/daily.pkr"
  if cmp -s "$root/tests/replay/daily/$day.pkr" "$dir/daily.pkr" &&
     "${driver[@]}" --dir "$dir" --check "$dir/daily.pkr" > "$dir/check.txt"; then
    echo "ok   $day: today's game recorded and checked"
  else
    echo "FAIL $day: the $side driver's daily game differs from the example or is refused: $(cat "$dir/check.txt" 2>/dev/null)"; fail=1
  fi
done
if [ -n "$native" ]; then
  # Mid-game: trails, sprites over them, sparks from three hits, the HUD.
  replay other pickups 900
  replay native pickups 900
  same_frame pickups 900
fi
exit $fail
