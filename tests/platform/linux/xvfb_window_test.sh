#!/bin/bash
# xvfb_window_test.sh GAME: the real window on a 3840 x 2160 X server with a
# window manager (Xvfb and openbox): it opens at scale 4 (1200 x 1612),
# Ctrl+Minus makes it 900 x 1209, F11 fills the screen and F11 again gives
# the window back. Skipped, saying so, where those programs are missing.
set -u
game_exe=$1
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
. "$here/../../support/xvfb_session.sh"

xvfb_session 3840x2160
start_game env HOME="$tmp" SDL_AUDIODRIVER=dummy "$game_exe"

# The window manager decides where the focus goes after each change of size
# (on a busy machine a key could reach the root window): each key goes to the
# game's window, focused first.
press() { xdotool windowactivate --sync "$window" key --clearmodifiers "$1"; }

expect 1200x1612 "opened at scale 4"
press ctrl+minus
expect 900x1209 "Ctrl+Minus"
press F11
expect 3840x2160 "F11"
press F11
expect 900x1209 "F11 again"
press alt+Return
expect 3840x2160 "Alt+Enter"
press alt+Return
expect 900x1209 "Alt+Enter again"
kill -0 "$game" 2>/dev/null || fail "the game ended: $(cat "$tmp/game.log")"
exit 0
