#!/bin/bash
# The Windows build's tests under Wine (ctest's windows preset: the unit
# tests, the game's window, the recorded games against the native driver, the
# installer, which make windows-package builds first). One Wine server is kept up for the
# whole run, in a prefix of the build folder's own; it is started before any
# program, its output away from the callers' pipes (a server started by a
# test would hold ctest's pipe open), and ended however the run ends.
# Usage: under_wine.sh BUILD_WIN [CTEST ARGUMENTS]
set -euo pipefail
win=$(cd "$1" && pwd)
shift
root=$(cd "$(dirname "$0")/../../.." && pwd)
# No sound driver: the game's silent fallback, without ALSA's complaints about
# a missing card in every log.
export WINEPREFIX=$win/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winealsa.drv="
# Wine's own services and its desktop start with the first program and live
# as long as the server: started here, on an X server of the run's own, they
# hold no pipe of a test open and serve the windows of every later test. The
# X server comes first: a desktop started without one (by the first program of
# a new prefix) has no display driver, and no program after it gets a window
# until the server ends.
# Every Wine program takes the screen's size from that desktop, whatever X
# server its own windows go to: a laptop's 1366 x 768, where 2x does not fit
# (window_sizes_test.sh).
xlog=$(mktemp)
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$xlog" 2>/dev/null &
xvfb=$!
# The run's status is ctest's: a server or X server already gone at the end
# (a test's own session may have ended it) is no failure.
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -f "$xlog"' EXIT
for _ in $(seq 600); do [ -s "$xlog" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$xlog")
# A new prefix asks for nothing (no .NET or HTML engine download).
[ -f "$WINEPREFIX/system.reg" ] || wineboot --init </dev/null >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1 || true  # one already up serves as well
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
start=$SECONDS
cd "$root"
ctest --preset windows -j2 "$@"
echo "Windows tests under Wine: $((SECONDS - start)) s"
