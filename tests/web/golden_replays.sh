#!/bin/bash
# The recorded games of tests/tools/sim/golden, replayed by the wasm driver under
# node: the traces must match byte for byte. With a native driver given as
# the second argument, the last frame of each replay, and a busy play frame
# with sparks, are also compared pixel for pixel with the native ones: the
# blend kernels and the text of the wasm build against the native build's.
# Usage: golden_replays.sh BUILD_WEB [NATIVE_SIM]
set -euo pipefail
web=$1
native=${2:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# replay SIDE NAME FRAMES: runs the scenario's keys for FRAMES frames into $work/SIDE-NAME-FRAMES.
replay() {
  local side=$1 name=$2 frames=$3 keys=$root/tests/tools/sim/golden/$2.keys seed
  read -r _ _ seed _ _ < "$keys"
  local dir=$work/$side-$name-$frames
  mkdir -p "$dir/dat"
  cp "$root"/dat/*.bmp "$root"/dat/*.wav "$dir/dat/"
  printf '0\r\n' > "$dir/sav.dat"
  local args=(--dir "$dir" --seed "$seed" --frames "$frames" --keys "$keys" --trace "$dir/trace.jsonl" --rgb "$dir/last.rgb")
  if [ "$side" = web ]; then node "$web/pikotama-sim.js" "${args[@]}"; else "$native" "${args[@]}"; fi
}

# same_frame NAME FRAMES: the two sides' last frames agree.
same_frame() {
  if cmp -s "$work/native-$1-$2/last.rgb" "$work/web-$1-$2/last.rgb"; then
    echo "ok   $1: frame $2"
  else
    echo "FAIL $1: the wasm frame $2 differs from the native one"; fail=1
  fi
}

for keys in "$root"/tests/tools/sim/golden/*.keys; do
  name=$(basename "$keys" .keys)
  read -r _ _ _ _ frames < "$keys"
  replay web "$name" "$frames"
  if cmp -s "$root/tests/tools/sim/golden/$name.jsonl" "$work/web-$name-$frames/trace.jsonl"; then
    echo "ok   $name: trace"
  else
    echo "FAIL $name: the wasm trace differs from the recorded one"; fail=1
  fi
  if [ -n "$native" ]; then
    replay native "$name" "$frames"
    same_frame "$name" "$frames"
  fi
done
if [ -n "$native" ]; then
  # Mid-game: trails, sprites over them, sparks from three hits, the HUD.
  replay web pickups 900
  replay native pickups 900
  same_frame pickups 900
fi
exit $fail
