# Sourced by the Windows tests after xvfb_session.sh: the game under Wine and
# what its window shows.
#   start_wine_game DIR CAPTION   runs DIR/pikotama.exe, finds the window named CAPTION
#   title                         whether the window shows the title (its green text)
# Wine's window belongs to a process of its own: it is found by its caption.
start_wine_game() {
  (cd "$1" && exec wine pikotama.exe) >"$tmp/game.log" 2>&1 &
  game=$!
  found() {
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1)
    [ -n "$window" ] || kill -0 "$game" 2>/dev/null || fail "the game ended: $(cat "$tmp/game.log")"
    [ -n "$window" ]
  }
  within_a_minute found "$2" || fail "no window named $2: $(cat "$tmp/game.log")"
}

title() {
  xwd -id "$window" -silent >"$tmp/window.xwd" 2>/dev/null || return 1
  [ "$(python3 "$here/../../support/picture_box.py" xwd "$tmp/window.xwd" 2000)" != none ]
}
