#!/bin/bash
# xvfb_laptop_test.sh GAME SIM PRESENT_LOG_SO: the real window on a 1366 x 768
# X server with a window manager (Xvfb and openbox), the screen of many
# laptops, where 2x does not fit.
#  - The window opens at the sharp size 85 % of the screen's height asks for,
#    485 x 652, the title drawn to fill it; Ctrl+Minus steps down to 1x and
#    Ctrl+Plus back; full screen (F11) draws the title as high as the screen,
#    centred.
#  - Minimised, the game stands still: no frame is presented until the window
#    comes back, and then the game goes on by itself.
# The game's presents are timed by a preloaded library (present_log.c).
# Skipped, saying so, where those programs are missing.
set -u
game_exe=$1 sim_exe=$2 present_log=$3
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
XVFB_SESSION_TOOLS="xprop xwd python3" . "$here/../../support/xvfb_session.sh"
now() { date +%s%N; }

# The game in a folder of its own, so that its title shows a best score of 0
# like the replay driver's picture of the same folder.
mkdir -p "$tmp/game"
cp "$game_exe" "$tmp/game/pikotama"
cp -r "$(dirname "$game_exe")/dat" "$tmp/game/dat"
"$sim_exe" --dir "$tmp/game" --frames 2 --rgb "$tmp/title.rgb" >/dev/null || fail "the replay driver failed"
rm -f "$tmp/game/sav.dat" "$tmp/game/sav.dat.lock"
top=160  # the title's text, above the sprites the title shows
read -r l1 t1 r1 b1 < <(python3 "$here/../../support/picture_box.py" rgb "$tmp/title.rgb" 300 $top)
[ -n "$b1" ] || fail "the title has no lit pixel"

xvfb_session 1366x768
start_game env HOME="$tmp" SDL_AUDIODRIVER=dummy PIKOTAMA_PRESENT_LOG="$tmp/presents" LD_PRELOAD="$present_log" \
  "$tmp/game/pikotama"
expect 485x652 "opened at the sharp size"
xdotool windowactivate --sync "$window"
# The title's box on the screen where the picture, `height` high, stands
# with its top-left at (x0, y0): the 1x box enlarged height / 403 times.
got=
drawn_at() {
  local x0=$1 y0=$2 height=$3 want
  want=$(python3 -c "
k = $height / 403
print(*(round(v) for v in ($x0 + $l1 * k, $y0 + $t1 * k, $x0 + $r1 * k, $y0 + $b1 * k)))")
  xwd -root -silent >"$tmp/screen.xwd" || return 1
  got=$(python3 "$here/../../support/picture_box.py" xwd "$tmp/screen.xwd" $((y0 + top * height / 403)))
  python3 -c "
want, got = [int(v) for v in '$want'.split()], '$got'.split()
import sys; sys.exit(len(got) != 4 or any(abs(int(g) - w) > 3 for g, w in zip(got, want)))"
}
# The window's picture: the title at 652 / 403 of its size, wherever the
# window manager put the window (what it says of the position leaves out
# its frame): the box's size tells the scale.
drawn_sharp() {
  xwd -root -silent >"$tmp/screen.xwd" || return 1
  got=$(python3 "$here/../../support/picture_box.py" xwd "$tmp/screen.xwd" 768)
  python3 -c "
k, got = 652 / 403, '$got'.split()
import sys; sys.exit(len(got) != 4 or abs(int(got[2]) - int(got[0]) - ($r1 - $l1) * k) > 3 or
                     abs(int(got[3]) - int(got[1]) - ($b1 - $t1) * k) > 3)"
}
within_a_minute drawn_sharp || fail "the window: the title's box is $got (1x: $l1 $t1 $r1 $b1)"
echo "the window: the title's box $got (1x: $l1 $t1 $r1 $b1)"
xdotool key --clearmodifiers ctrl+minus
expect 300x403 "Ctrl+Minus"
xdotool key --clearmodifiers ctrl+minus
expect 300x403 "Ctrl+Minus at 1x"
xdotool key --clearmodifiers ctrl+plus
expect 485x652 "Ctrl+Plus"
xdotool key F11
expect 1366x768 "F11"
# The title fills the height: its text is drawn at 768 / 403 of its size at
# 1x, where the picture's height fills the screen's and its middle is the
# screen's middle.
within_a_minute drawn_at "$(python3 -c "print((1366 - 300 * 768 / 403) / 2)")" 0 768 ||
  fail "full screen: the title's box is $got (1x: $l1 $t1 $r1 $b1)"
echo "full screen: the title's box $got (1x: $l1 $t1 $r1 $b1)"
xdotool key F11
expect 485x652 "F11 again"

state() { xprop -id "$window" WM_STATE 2>/dev/null | awk '/window state/ {print $3}'; }
is_state() { [ "$(state)" = "$1" ]; }
xdotool windowminimize "$window"
within_a_minute is_state Iconic || fail "the window was not minimised: $(state)"
away_from=$(now)
sleep 3  # what is looked at: three seconds in which a running game presents ~200 frames
away_to=$(now)
xdotool windowactivate --sync "$window" 2>/dev/null  # it asks for the active window first
within_a_minute is_state Normal || fail "the window did not come back: $(state)"
back=$(now)
# The game goes on by itself: frames are presented again. Quitting (SIGTERM
# is SDL's quit) writes the log.
sleep 2
kill -TERM "$game"
within_a_minute eval '! kill -0 $game 2>/dev/null' || fail "the game did not quit"
game=
[ -s "$tmp/presents" ] || fail "no presents were logged: $(cat "$tmp/game.log")"
read -r before away after < <(awk -v a="$away_from" -v b="$away_to" -v c="$back" '
  $1 < a { n0++ } $1 >= a && $1 < b { n1++ } $1 >= c { n2++ }
  END { print n0 + 0, n1 + 0, n2 + 0 }' "$tmp/presents")
echo "presents: $before before, $away while minimised (3 s), $after after"
[ "$before" -gt 10 ] || fail "too few frames before minimising to judge"
[ "$away" -eq 0 ] || fail "$away frames were presented while minimised"
[ "$after" -gt 10 ] || fail "the game did not go on after the window came back"
exit 0
