#!/bin/sh
# audio_load.sh BUILD [SECONDS]: the audio thread under load. Starts a
# parallel build of the whole project in a scratch folder (as many jobs as
# CPUs), and while it runs, audio_load (audio_load.cpp) counts the buffers
# SDL's audio thread was too late for, on the disk driver writing to
# /dev/null, which takes buffers at a sound card's pace. Prints its line.
set -eu
build=$1
seconds=${2:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$build" --target audio_load >/dev/null
scratch=$(mktemp -d)
trap 'kill $load 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$scratch"' EXIT
( cmake -S "$root" -B "$scratch" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIKOTAMA_BENCH=OFF >/dev/null &&
  cmake --build "$scratch" -j"$(nproc)" >/dev/null 2>&1 ) &
load=$!
sleep 5
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$build/bin/audio_load" "$seconds"
echo "load average during the run: $(cut -d' ' -f1-3 /proc/loadavg)"
