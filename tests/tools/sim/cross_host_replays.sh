#!/bin/bash
# Replays recorded through each host's real input path (the Linux window
# under Xvfb, the page in Chromium, the Windows window under Wine), each
# played by every build's replay driver: every driver's trace of a replay is
# the same byte for byte, and each driver's --check says the replay ends as
# it claims. One game everywhere.
# Usage: cross_host_replays.sh [-r RECORDING]... [-d "NAME COMMAND..."]...
#   -r BUILD/recorded/FILE.pkr   a recording that BUILD's tests make: skipped,
#                                saying so, when there is no BUILD (that build
#                                was not made); a failure when BUILD exists
#                                and the recording does not
#   -d "NAME COMMAND..."         a driver: COMMAND runs it, its last word is
#                                its program; skipped, saying so, where that
#                                program was not built
# Two drivers at least must run, and one recording.
#   e.g. cross_host_replays.sh -r build/recorded/linux-window.pkr \
#          -d "native build/bin/pikotama-sim" -d "wasm node build-web/pikotama-sim.js"
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
recordings=() drivers=()
while getopts "r:d:" opt; do
  case $opt in
    r) recordings+=("$OPTARG") ;;
    d) drivers+=("$OPTARG") ;;
    *) echo "usage: $0 [-r RECORDING]... [-d \"NAME COMMAND...\"]..." >&2; exit 2 ;;
  esac
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

names=() commands=()
for d in "${drivers[@]}"; do
  read -r name command <<<"$d"
  program=${command##* }
  if [ ! -e "$program" ]; then
    echo "skipped: no $name driver ($program is not built)"
    continue
  fi
  names+=("$name") commands+=("$command")
done
[ ${#names[@]} -ge 2 ] || { echo "FAIL: fewer than two drivers to compare (${names[*]:-none})"; exit 1; }

played=0
for pkr in "${recordings[@]}"; do
  build=$(dirname "$(dirname "$pkr")")
  if [ ! -d "$build" ]; then
    echo "skipped: $(basename "$pkr"): there is no $build (that build was not made)"
    continue
  fi
  if [ ! -s "$pkr" ]; then
    echo "FAIL $(basename "$pkr"): $build exists but its tests left no recording at $pkr"
    fail=1
    continue
  fi
  played=$((played + 1))
  label=$(basename "$pkr")
  first=
  for i in "${!names[@]}"; do
    dir=$work/${names[$i]}-$label
    mkdir -p "$dir/dat"
    cp "$root"/dat/*.bmp "$root"/dat/*.wav "$dir/dat/"
    read -r -a command <<<"${commands[$i]}"
    if ! "${command[@]}" --dir "$dir" --replay "$pkr" --trace "$dir/trace.jsonl" >"$dir/log" 2>&1; then
      echo "FAIL $label: the ${names[$i]} driver cannot play it: $(tail -n3 "$dir/log")"
      fail=1
      continue
    fi
    if ! "${command[@]}" --dir "$dir" --check "$pkr" >"$dir/check" 2>&1; then
      echo "FAIL $label: the ${names[$i]} driver's --check refuses it: $(tail -n3 "$dir/check")"
      fail=1
    fi
    if [ -z "$first" ]; then
      first=$i
    elif ! cmp -s "$work/${names[$first]}-$label/trace.jsonl" "$dir/trace.jsonl"; then
      echo "FAIL $label: the ${names[$i]} trace differs from the ${names[$first]} one:" \
        "$(cmp "$work/${names[$first]}-$label/trace.jsonl" "$dir/trace.jsonl" 2>&1 | head -n1)"
      fail=1
    fi
  done
  [ -n "$first" ] && echo "played $label: $(wc -l <"$work/${names[$first]}-$label/trace.jsonl") frames by ${names[*]}"
done
[ $played -ge 1 ] || { echo "FAIL: no recording to play"; exit 1; }
[ $fail = 0 ] && echo "every recording plays the same on ${names[*]}"
exit $fail
