#!/bin/bash
# xvfb_laptop_test.sh GAME SIM PRESENT_LOG_SO: the real window on a 1366 x 768
# X server with a window manager (Xvfb and openbox), the screen of many
# laptops, where 2x does not fit.
#  - The window opens at the sharp size 85 % of the screen's height asks for,
#    485 x 652, the title drawn to fill it; Ctrl+Minus steps down to 1x and
#    Ctrl+Plus back; full screen (F11) draws the title as high as the screen,
#    centred.
#  - Minimised, the game stands still: woken by events, it handles them and
#    waits again, presenting no frame until the window comes back, and then
#    the game goes on by itself.
# A preloaded library (present_log.c) logs the game's presents and waits as
# they happen.
# Skipped, saying so, where those programs are missing.
set -u
game_exe=$1 sim_exe=$2 present_log=$3
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
XVFB_SESSION_TOOLS="xprop xwd xwininfo python3" . "$here/../../support/xvfb_session.sh"

# The game in a folder of its own, so that its title shows a best score of 0
# like the replay driver's picture of the same folder.
own_game "$game_exe"
"$sim_exe" --dir "$tmp/game" --frames 2 --rgb "$tmp/title.rgb" >/dev/null || fail "the replay driver failed"
rm -f "$tmp/game/sav.dat" "$tmp/game/sav.dat.lock"
top=160  # the title's text, above the sprites the title shows
read -r l1 t1 r1 b1 < <(python3 "$here/../../support/picture_box.py" rgb "$tmp/title.rgb" 300 $top)
[ -n "$b1" ] || fail "the title has no lit pixel"

xvfb_session 1366x768
start_game env HOME="$tmp" SDL_AUDIODRIVER=dummy PIKOTAMA_EVENT_LOG="$tmp/events" LD_PRELOAD="$present_log" \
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
# window manager put the window (what xdotool says of the position leaves
# out its frame; xwininfo's absolute corner does not): the box's size tells
# the scale. The rows end above the sprites some titles show.
drawn_sharp() {
  local y0
  y0=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  [ -n "$y0" ] || return 1
  xwd -root -silent >"$tmp/screen.xwd" || return 1
  got=$(python3 "$here/../../support/picture_box.py" xwd "$tmp/screen.xwd" $((y0 + top * 652 / 403)))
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
lines() { wc -l <"$tmp/events"; }
# How many lines WHAT ("present" or "wait") the log holds after line FROM.
said_after() { tail -n +$(($2 + 1)) "$tmp/events" | grep -c "^$1\$"; }
more_than() { [ "$(said_after "$1" "$2")" -gt "$3" ]; }
[ "$(said_after present 0)" -gt 0 ] || fail "no presents were logged: $(cat "$tmp/game.log")"
before=$(lines)
xdotool windowminimize "$window"
within_a_minute is_state Iconic || fail "the window was not minimised: $(state)"
# Away, the game blocks waiting for an event. Woken by one, it handles it
# and goes back to waiting: each key sent to the window is a wake-up in
# which a running game would have drawn.
within_a_minute more_than wait "$before" 0 || fail "the game did not stop to wait while minimised"
idle=$(tail -n +$((before + 1)) "$tmp/events" | grep -n -m1 '^wait$' | cut -d: -f1)
idle=$((before + idle))
for _ in 1 2 3; do
  waits=$(said_after wait "$idle")
  xdotool key --window "$window" a
  within_a_minute more_than wait "$idle" "$waits" || fail "the game was not woken while minimised"
done
away=$(said_after present "$idle")
back_from=$(lines)
xdotool windowactivate --sync "$window" 2>/dev/null  # it asks for the active window first
within_a_minute is_state Normal || fail "the window did not come back: $(state)"
# The game goes on by itself: frames are presented again.
within_a_minute more_than present "$back_from" 10 || fail "the game did not go on after the window came back"
echo "presents: $(said_after present 0) in all, $away while minimised and woken $(said_after wait "$idle") times"
[ "$away" -eq 0 ] || fail "$away frames were presented while minimised"
exit 0
