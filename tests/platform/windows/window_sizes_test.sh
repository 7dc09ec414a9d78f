#!/bin/bash
# window_sizes_test.sh GAME_DIR: pikotama.exe under Wine on a 1366 x 768
# X server (Xvfb and openbox), the screen of many laptops, where 2x does not
# fit, at 96, 144 and 192 DPI (Wine's LogPixels, set in the run's prefix and
# put back at the end).
#  - At 96 DPI the window "ピコタマ 1.0" opens at the sharp size 85 % of the
#    height left by its caption asks for, the title drawn to fill it;
#    Ctrl+Minus steps down to 1x and Ctrl+Plus back; F11 fills the screen and
#    leaves it again.
#  - At every DPI the title's text, at 1x, is the replay driver's to the
#    byte: its pictures stand where the game lays them out in 96-DPI
#    pixels. Wine
#    draws the same frame at every DPI, so the unit test that gives the
#    window a frame scaled as Windows does (Win32Host.TheFrame...) runs at
#    each DPI too.
# The title's text (its rows above the sprites, which the seed places) is the
# same for every seed and stands still: the game plays its own run, with its
# clock's seed. GAME_DIR holds
# pikotama.exe, pikotama-sim.exe, the unit tests, dat/ and font/; the caller
# has set WINEPREFIX and keeps a Wine server up.
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
XVFB_SESSION_TOOLS="wine winepath xwd python3" . "$here/../../support/xvfb_session.sh"
. "$here/wine_window.sh"

desktop='HKCU\Control Panel\Desktop'
was=$(wine reg query "$desktop" /v LogPixels 2>/dev/null | awk '/LogPixels/ {print $3}')
dpi() {
  if [ -n "$1" ]; then
    wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  else
    wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1
  fi
}
trap 'dpi "$was"; cleanup' EXIT

dir="$tmp/game"
mkdir -p "$dir"
cp -r "$build/pikotama.exe" "$build/dat" "$build/font" "$dir/"
# The driver's title picture, the best score 0 as the new game's.
sim="$tmp/sim"
mkdir -p "$sim"
cp -r "$build/dat" "$sim/"
printf '0\r\n' >"$sim/sav.dat"
wine "$build/pikotama-sim.exe" --dir "$(winepath -w "$sim")" --seed 43210 --frames 3 \
  --rgb "$(winepath -w "$tmp/title.rgb")" >"$tmp/sim.log" 2>&1 || fail "the replay driver failed: $(cat "$tmp/sim.log")"
top=160  # the title's text, above the sprites
read -r l1 t1 r1 b1 < <(python3 "$here/../../support/picture_box.py" rgb "$tmp/title.rgb" 300 $top)
[ -n "$b1" ] || fail "the driver's title has no text"

xvfb_session 1366x768

# The window's picture is the title drawn `height` high: its text's box is
# the 1x box enlarged height / 403 times.
drawn_at() {
  local height=$1 got
  xwd -id "$window" -silent >"$tmp/window.xwd" 2>/dev/null || return 1
  got=$(python3 "$here/../../support/picture_box.py" xwd "$tmp/window.xwd" $((top * height / 403)))
  python3 -c "
k, got = $height / 403, '$got'.split()
import sys; sys.exit(len(got) != 4 or abs(int(got[2]) - int(got[0]) - ($r1 - $l1) * k) > 3 or
                     abs(int(got[3]) - int(got[1]) - ($b1 - $t1) * k) > 3)"
}
# The window at 1x shows the driver's title text to the byte.
same_title() {
  window_rgb "$tmp/shown.rgb" && python3 - "$tmp/shown.rgb" "$tmp/title.rgb" $top <<'PY'
import sys
shown, title = (open(path, "rb").read() for path in sys.argv[1:3])
text = 300 * 3 * int(sys.argv[3])
sys.exit(len(shown) != len(title) or shown[:text] != title[:text])
PY
}

dpi 96
start_wine_game "$dir" "ピコタマ 1.0"
# 85 % of the 743 rows the 25-row caption leaves, with square pixels.
expect 470x631 "opened at the sharp size"
within_a_minute drawn_at 631 || fail "the window's title is not drawn at 631 / 403"
echo "the title fills the window, drawn sharp"
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key --clearmodifiers ctrl+minus
expect 300x403 "Ctrl+Minus"
xdotool key --clearmodifiers ctrl+minus
expect 300x403 "Ctrl+Minus at 1x"
within_a_minute same_title || fail "at 96 DPI the title differs from the driver's"
echo "at 96 DPI the title's text is the driver's to the byte"
xdotool key --clearmodifiers ctrl+plus
expect 470x631 "Ctrl+Plus"
xdotool key --clearmodifiers ctrl+plus
expect 470x631 "Ctrl+Plus at the largest size"
xdotool key F11
expect 1366x768 "F11"
xdotool key F11
expect 470x631 "F11 again"
[ "$(xdotool getwindowname "$window")" = "ピコタマ 1.0" ] || fail "the caption changed: $(xdotool getwindowname "$window")"
kill "$game" 2>/dev/null
wait "$game" 2>/dev/null
game=

for d in 144 192; do
  dpi $d
  start_wine_game "$dir" "ピコタマ 1.0"
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key --clearmodifiers ctrl+minus
  expect 300x403 "at $d DPI, Ctrl+Minus"
  within_a_minute same_title || fail "at $d DPI the title differs from the driver's"
  echo "at $d DPI the title's text is the driver's to the byte"
  kill "$game" 2>/dev/null
  wait "$game" 2>/dev/null
  game=
done

for d in 96 144 192; do
  dpi $d
  (cd "$build" && wine test_platform_windows.exe --gtest_brief=1 --gtest_filter='Win32Host.TheFrame*' \
    "--gtest_output=xml:$(winepath -w "$tmp/frame-$d.xml")") >"$tmp/unit.log" 2>&1 ||
    fail "at $d DPI: $(grep -v '^ALSA' "$tmp/unit.log")"
  grep -q "name=\"dpi\" value=\"$d\"" "$tmp/frame-$d.xml" || fail "the frame's unit test did not run at $d DPI"
  echo "at $d DPI a frame scaled as Windows scales it counts as the 96-DPI frame"
done
exit 0
