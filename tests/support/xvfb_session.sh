# Sourced by the tests of the real window: an X server of a given size with a
# window manager (Xvfb and openbox), the game's window on it, and waits that
# last as long as a busy machine needs and give up after a minute.
#   xvfb_session WIDTHxHEIGHT        starts both; DISPLAY names the server
#   own_game GAME                    copies the game and its data to $tmp/game, a folder
#                                    of its own where it keeps its score and replays
#   start_game CMD...                starts the game (`env VAR=... GAME`) and finds its window
#   expect WIDTHxHEIGHT WHAT         waits for the window to have that size
# The caller has set $tmp to a folder of its own; everything started here ends
# with the script.
for tool in Xvfb openbox xdotool ${XVFB_SESSION_TOOLS:-}; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
xvfb= wm= game= window=
cleanup() {
  for pid in $game $wm $xvfb; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
within_a_minute() {
  local until=$((SECONDS + 60))
  while [ $SECONDS -lt $until ]; do "$@" && return 0; sleep 0.1; done
  return 1
}

xvfb_session() {
  # Xvfb picks a free display and tells us which.
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb=$!
  within_a_minute test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
  export DISPLAY=:$(head -n1 "$tmp/display")
  # A window mapped before the window manager runs is not managed by it: the
  # game starts once openbox has taken the screen.
  openbox --startup "touch $tmp/wm-ready" >"$tmp/openbox.log" 2>&1 &
  wm=$!
  within_a_minute test -e "$tmp/wm-ready" || fail "openbox did not start: $(cat "$tmp/openbox.log")"
}

own_game() {
  mkdir -p "$tmp/game"
  cp "$1" "$tmp/game/pikotama"
  cp -r "$(dirname "$1")/dat" "$tmp/game/dat"
}

start_game() {
  "$@" >"$tmp/game.log" 2>&1 &
  game=$!
  found() {
    window=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | tail -n1)
    [ -n "$window" ] || kill -0 "$game" 2>/dev/null || fail "the game ended: $(cat "$tmp/game.log")"
    [ -n "$window" ]
  }
  within_a_minute found || fail "no window"
}

size() { xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'; }
# Window managers answer in their own time.
expect() {
  local want=$1 what=$2 got=
  is() { got=$(size); [ "$got" = "$want" ]; }
  within_a_minute is || fail "$what: $got, expected $want"
  echo "$what: $got"
}
