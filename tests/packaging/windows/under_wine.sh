#!/bin/bash
# The Windows build's tests under Wine: the unit tests (ctest's windows
# preset), then the recorded games replayed by pikotama-sim.exe, trace for
# trace and frame for frame against the native driver, then whatever the
# later checks of the game itself add. One Wine server is kept up for the
# whole run, in a prefix of the build folder's own; it is started before any
# program, its output away from the callers' pipes (a server started by a
# test would hold ctest's pipe open), and ended however the run ends.
# Usage: under_wine.sh BUILD_WIN NATIVE_SIM
set -euo pipefail
win=$(cd "$1" && pwd)
native=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
# No sound driver: the game's silent fallback, without ALSA's complaints about
# a missing card in every log.
export WINEPREFIX=$win/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winealsa.drv="
# A new prefix asks for nothing (no .NET or HTML engine download).
[ -f "$WINEPREFIX/system.reg" ] || wineboot --init </dev/null >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1 || true  # one already up serves as well
trap 'wineserver -k 2>/dev/null || true' EXIT
start=$SECONDS
cd "$root"
ctest --preset windows -j2
"$root/tests/tools/sim/golden_replays.sh" windows "$root/packaging/windows/wine_run.sh $win/bin/pikotama-sim.exe" "$native"
echo "Windows tests under Wine: $((SECONDS - start)) s"
