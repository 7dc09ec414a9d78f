#!/bin/bash
# xvfb_window_test.sh GAME: the real window on a 3840 x 2160 X server with a
# window manager (Xvfb and openbox): it opens at scale 4 (1200 x 1612),
# Ctrl+Minus makes it 900 x 1209, F11 fills the screen and F11 again gives
# the window back. Skipped, saying so, where those programs are missing.
set -u
game_exe=$1
for tool in Xvfb openbox xdotool; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
tmp=$(mktemp -d)
xvfb= wm= game=
cleanup() {
  for pid in $game $wm $xvfb; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Every step waits for what it needs instead of for a while: a busy machine
# only makes the run longer, and a step gives up after a minute.
within_a_minute() {
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Xvfb picks a free display and tells us which.
Xvfb -displayfd 3 -screen 0 3840x2160x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
within_a_minute test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=:$(head -n1 "$tmp/display")
# A window mapped before the window manager runs is not managed by it: the
# game starts once openbox has taken the screen.
openbox --startup "touch $tmp/wm-ready" >"$tmp/openbox.log" 2>&1 &
wm=$!
within_a_minute test -e "$tmp/wm-ready" || fail "openbox did not start: $(cat "$tmp/openbox.log")"

HOME=$tmp SDL_AUDIODRIVER=dummy "$game_exe" >"$tmp/game.log" 2>&1 &
game=$!
window=
found() {
  window=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | tail -n1)
  [ -n "$window" ] || kill -0 "$game" 2>/dev/null || fail "the game ended: $(cat "$tmp/game.log")"
  [ -n "$window" ]
}
within_a_minute found || fail "no window"

size() { xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'; }
# Window managers answer in their own time.
expect() {
  local want=$1 what=$2 got=
  is() { got=$(size); [ "$got" = "$want" ]; }
  within_a_minute is || fail "$what: $got, expected $want"
  echo "$what: $got"
}

expect 1200x1612 "opened at scale 4"
xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers ctrl+minus
expect 900x1209 "Ctrl+Minus"
xdotool key F11
expect 3840x2160 "F11"
xdotool key F11
expect 900x1209 "F11 again"
xdotool key alt+Return
expect 3840x2160 "Alt+Enter"
xdotool key alt+Return
expect 900x1209 "Alt+Enter again"
kill -0 "$game" 2>/dev/null || fail "the game ended: $(cat "$tmp/game.log")"
exit 0
