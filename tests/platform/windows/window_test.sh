#!/bin/bash
# window_test.sh GAME_DIR: pikotama.exe under Wine on an X server (Xvfb and
# openbox), run from a folder named "ゲーム フォルダ": its window shows the
# title (the green text on the screen), Space starts the game, and the game
# over of a player who never moves writes sav.dat beside the .exe. Then, with
# a sprite missing, the error box comes up naming the file and the program
# ends with 1 once it is closed. GAME_DIR holds pikotama.exe, dat/ and font/;
# the caller has set WINEPREFIX and keeps a Wine server up.
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
XVFB_SESSION_TOOLS="wine xwd python3" . "$here/../../support/xvfb_session.sh"
. "$here/wine_window.sh"

# A copy of the game in a folder whose name the ANSI code page cannot spell.
game_folder() {
  local dir="$tmp/$1/ゲーム フォルダ"
  mkdir -p "$dir"
  cp -r "$build/pikotama.exe" "$build/dat" "$build/font" "$dir/"
  printf '0\r\n' >"$dir/sav.dat"
  echo "$dir"
}

xvfb_session 1920x1080
dir=$(game_folder play)
start_wine_game "$dir" "ピコタマ 1.0"
within_a_minute title || fail "no title on the screen"
echo "the title is on the screen"

# Wine takes only real key events (XTEST), on the window that has the focus
# (without it the game pauses). The game reads the keys once a frame, so
# Space is held until the title has gone.
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool keydown space
within_a_minute eval '! title' || fail "Space did not start the game"
xdotool keyup space
echo "Space started the game"
# A player who never moves is hit within half a minute of play; a busy
# machine gets three minutes.
scored() { [ "$(tr -d '\r\n' <"$dir/sav.dat")" != 0 ]; }
until=$((SECONDS + 180))
until scored || [ $SECONDS -ge $until ]; do sleep 0.5; done
scored || fail "no game over written to sav.dat in three minutes: $(cat "$tmp/game.log")"
echo "the game over wrote sav.dat: $(tr -d '\r\n' <"$dir/sav.dat")"
kill "$game" 2>/dev/null
wait "$game" 2>/dev/null

dir=$(game_folder broken)
rm "$dir/dat/my.bmp"
start_wine_game "$dir" "ぴこたま"
grep -q 'my.bmp は開けません' "$tmp/game.log" || fail "stderr does not name the sprite: $(cat "$tmp/game.log")"
echo "the error box is up: $(grep -m1 "は開けません" "$tmp/game.log")"
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key Return
ended() { ! kill -0 "$game" 2>/dev/null; }
within_a_minute ended || fail "the program did not end after the box"
wait "$game"
code=$?
[ $code = 1 ] || fail "exit code $code after a start-up failure, expected 1"
game=
echo "closing the box ended the program with 1"

# A GUI program's stdout reaches nobody: --version and an unknown argument
# (a file dropped on the .exe) answer in a box, and the program ends once it
# is closed, 0 and 2.
for args in "--version:0" "--no-such-option:2"; do
  (cd "$dir" && exec wine pikotama.exe "${args%%:*}") >"$tmp/game.log" 2>&1 &
  game=$!
  within_a_minute found "ぴこたま" || fail "no box for ${args%%:*}"
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key Return
  within_a_minute ended || fail "the program did not end after the box for ${args%%:*}"
  wait "$game"
  code=$?
  [ $code = "${args##*:}" ] || fail "exit code $code for ${args%%:*}, expected ${args##*:}"
  game=
  echo "${args%%:*} answered in a box and ended with $code"
done
exit 0
