# Sourced by the Windows tests after xvfb_session.sh: the game under Wine and
# what its window shows.
#   start_wine_game DIR CAPTION [ARG]   runs DIR/pikotama.exe [ARG], finds the window named CAPTION
#   title                               whether the window shows the title (its green text)
#   window_rgb FILE                     the window's pixels as 8-bit RGB rows (pikotama-sim --rgb's)
#   replay_mark                         whether the window shows a watched replay's mark (pale
#                                       letters in the top right corner of its picture)
#   today_mark                          whether it shows today's game's (its word and day there)
# Wine's window belongs to a process of its own: it is found by its caption.
# The game's owner window, which names the program on the task bar, is
# mapped too, 1 x 1 and never seen: a window of that size is never the one
# looked for.
named() {
  local w
  for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    [ "$(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/ {print $2}')" = 1x1 ] || echo "$w"
  done | tail -n1
}

start_wine_game() {
  (cd "$1" && exec wine pikotama.exe ${3:+"$3"}) >"$tmp/game.log" 2>&1 &
  game=$!
  found() {
    window=$(named "$1")
    [ -n "$window" ] || kill -0 "$game" 2>/dev/null || fail "the game ended: $(cat "$tmp/game.log")"
    [ -n "$window" ]
  }
  within_a_minute found "$2" || fail "no window named $2: $(cat "$tmp/game.log")"
}

title() {
  xwd -id "$window" -silent >"$tmp/window.xwd" 2>/dev/null || return 1
  [ "$(python3 "$here/../../support/picture_box.py" xwd "$tmp/window.xwd" 2000)" != none ]
}

window_rgb() {
  xwd -id "$window" -silent >"$tmp/window.xwd" 2>/dev/null || return 1
  python3 - "$tmp/window.xwd" "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
f = struct.unpack(">25I", data[:100])
header, width, height, order, bpp, line, ncolors = f[0], f[4], f[5], f[7], f[11], f[12], f[19]
start, size = header + 12 * ncolors, bpp // 8
out = bytearray()
for y in range(height):
    row = data[start + y * line:start + y * line + width * size]
    for x in range(width):
        p = int.from_bytes(row[size * x:size * (x + 1)], "little" if order == 0 else "big")
        out += bytes((p >> 16 & 255, p >> 8 & 255, p & 255))
open(sys.argv[2], "wb").write(out)
PY
}

corner_mark() {
  xwd -id "$window" -silent >"$tmp/window.xwd" 2>/dev/null || return 1
  [ "$(python3 "$here/../../support/screen_marks.py" "$tmp/window.xwd")" = "$1" ]
}
replay_mark() { corner_mark replay; }
today_mark() { corner_mark today; }
