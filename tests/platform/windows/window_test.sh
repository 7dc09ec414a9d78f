#!/bin/bash
# window_test.sh GAME_DIR RECORDED: pikotama.exe under Wine on an X server
# (Xvfb and openbox), run from a folder named "ゲーム フォルダ": its window
# shows the title (the green text on the screen), Space starts the game, a
# player steering with real keys plays to the game over, which writes sav.dat
# and replays/last.pkr beside the .exe (the replay kept as
# RECORDED/windows-window.pkr for the cross-host test); a fresh Space on the
# game-over screen starts a new run at the title. D there starts today's
# game, marked with its day in the corner; its replay is version 2 and names
# the day in UTC with that day's seed (python3's SHA-256). The replay given alone as
# the argument, as when it is dropped on the .exe, plays in the window,
# marked as a replay in its corner (a game played is not). Then,
# with a sprite missing, the error box comes up naming the file and the
# program ends with 1 once it is closed. GAME_DIR holds pikotama.exe, dat/
# and font/; the caller has set WINEPREFIX and keeps a Wine server up.
set -u
build=$(cd "$1" && pwd)
recorded=$2
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
XVFB_SESSION_TOOLS="wine winepath xwd python3" . "$here/../../support/xvfb_session.sh"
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
replay_mark && fail "a game played, not watched, shows the replay's mark"

# Wine takes only real key events (XTEST), on the window that has the focus
# (without it the game pauses). The game reads the keys once a frame, so
# Space is held until the title has gone.
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool keydown space
within_a_minute eval '! title' || fail "Space did not start the game"
xdotool keyup space
echo "Space started the game"
# The player weaves left and right on real key events until the game is
# over (a busy machine gets three minutes): the replay is kept at the
# game-over screen, the score with it.
over() { [ -s "$dir/replays/last.pkr" ]; }
play_to_the_end() {
  local until=$((SECONDS + 180)) side=Left
  until over || [ $SECONDS -ge $until ]; do
    xdotool keydown $side
    sleep 0.4
    xdotool keyup $side
    [ $side = Left ] && side=Right || side=Left
  done
  over || fail "no game over in three minutes: $(cat "$tmp/game.log")"
}
play_to_the_end
score=$(tr -d '\r\n' <"$dir/sav.dat")
echo "the game over wrote sav.dat ($score) and replays/last.pkr: $(head -c 200 "$dir/replays/last.pkr" | tr '\n' ' ')"
grep -qx "score $score" "$dir/replays/last.pkr" || fail "the replay's score is not the saved one ($score)"
grep -q '^[0-9]* [a-z]*[lr]' "$dir/replays/last.pkr" || fail "the replay holds none of the arrow keys pressed"
mkdir -p "$recorded"
cp "$dir/replays/last.pkr" "$recorded/windows-window.pkr"

# Play again: a fresh Space a second and more into the game-over screen
# starts a new run, at the title screen.
sleep 1.5
title && fail "the title is back before Space"
xdotool key space
within_a_minute title || fail "Space on the game-over screen did not start a new run"
echo "Space on the game-over screen started a new run: the title is back"
replay_mark || today_mark && fail "an ordinary game's title is marked"

# Today's game, from the title screen.
rm "$dir/replays/last.pkr"
day_before=$(date -u +%F)
xdotool key d
within_a_minute today_mark || fail "D on the title screen shows no mark of today's game"
xdotool keydown space
within_a_minute eval '! title' || fail "Space did not start today's game"
xdotool keyup space
play_to_the_end
day_after=$(date -u +%F)
today=$(python3 "$here/../../support/today_replay.py" "$dir/replays/last.pkr" "$day_before" "$day_after" 2>&1) ||
  fail "$today"
echo "D played today's game: $today"
kill "$game" 2>/dev/null
wait "$game" 2>/dev/null

# The kept replay (today's game's: a daily replay plays as any other)
# dropped on the .exe: the game watches it from its play, and nothing is
# written.
cp "$dir/replays/last.pkr" "$tmp/kept.pkr"
cp "$dir/sav.dat" "$tmp/kept.dat"
start_wine_game "$dir" "ピコタマ 1.0" "$(winepath -w "$dir/replays/last.pkr")"
# Its title screen passes unshown: the window shows its play, marked.
within_a_minute replay_mark || fail "the watched replay shows no mark in the window's corner"
within_a_minute eval '! title' || fail "the watched replay shows no play"
echo "the replay given as the argument plays in the window, marked as a replay"
kill "$game" 2>/dev/null
wait "$game" 2>/dev/null
cmp -s "$tmp/kept.pkr" "$dir/replays/last.pkr" && cmp -s "$tmp/kept.dat" "$dir/sav.dat" ||
  fail "watching wrote the replay or the score"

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

# A GUI program's stdout reaches nobody: --help, --version and an unknown
# argument (a file dropped on the .exe) answer in a box, and the program ends
# once it is closed, 0 and 2. The help's keys stand one a line, as the box's
# proportional font needs (its text is the stdout Wine passes on).
for args in "--help:0" "--version:0" "--no-such-option:2"; do
  (cd "$dir" && exec wine pikotama.exe "${args%%:*}") >"$tmp/game.log" 2>&1 &
  game=$!
  within_a_minute found "ぴこたま" || fail "no box for ${args%%:*}"
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key Return
  within_a_minute ended || fail "the program did not end after the box for ${args%%:*}"
  wait "$game"
  code=$?
  [ $code = "${args##*:}" ] || fail "exit code $code for ${args%%:*}, expected ${args##*:}"
  [ "${args%%:*}" != --help ] || grep -q '^F11 — full screen or back' "$tmp/game.log" ||
    fail "the help does not list its keys one a line: $(cat "$tmp/game.log")"
  game=
  echo "${args%%:*} answered in a box and ended with $code"
done
exit 0
