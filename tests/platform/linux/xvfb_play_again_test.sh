#!/bin/bash
# xvfb_play_again_test.sh GAME SIM PRESENT_LOG_SO RECORDED_DIR: two games
# played to their end in the real window on an X server with a window manager
# (Xvfb and openbox), through the window's real input path (XTEST keys).
#  - Each game over keeps the game just played as replays/last.pkr, a new
#    file per game, which the replay driver plays to the same end
#    (pikotama-sim --check). The first is kept as RECORDED_DIR/linux-window.pkr
#    for the other hosts' drivers to replay.
#  - Space held since before the game ended starts nothing, even well past
#    the second the game-over screen stands; a fresh Space, and in the next
#    game over Enter, starts a new run: its title screen.
#  - R on the title screen with no best game kept says so over the picture a
#    while; once one is kept, R watches it, marked as a replay in the
#    window's corner (a game played bears no mark).
#  - D on the title screen starts today's game, marked with its day in the
#    corner: its kept replay is version 2, names the day in UTC (the day
#    before the press or after the game, should midnight fall between) and
#    has that day's seed, worked out here with python3's SHA-256.
# The keys change on the game's frames, counted by a preloaded library
# (present_log.c) as they are presented, so a busy machine only makes the
# games slower. Skipped, saying so, where those programs are missing.
set -u
game_exe=$1 sim_exe=$2 present_log=$3 recorded=$4
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
XVFB_SESSION_TOOLS="xwd python3" . "$here/../../support/xvfb_session.sh"

# The game in a folder of its own: its score and replays are kept beside it.
own_game "$game_exe"
kept=$tmp/game/replays/last.pkr
: >"$tmp/events"

xvfb_session 1280x1024
start_game env HOME="$tmp" SDL_AUDIODRIVER=dummy PIKOTAMA_EVENT_LOG="$tmp/events" LD_PRELOAD="$present_log" \
  "$tmp/game/pikotama"
xdotool windowactivate --sync "$window"

frames() { grep -c '^present$' "$tmp/events"; }
screen=
shows() {
  xwd -id "$window" -silent >"$tmp/window.xwd" 2>/dev/null || return 1
  screen=$(python3 "$here/../../support/screen_shown.py" "$tmp/window.xwd")
  [ "$screen" = "$1" ]
}
marks=
marked() {
  xwd -id "$window" -silent >"$tmp/window.xwd" 2>/dev/null || return 1
  marks=$(python3 "$here/../../support/screen_marks.py" "$tmp/window.xwd")
  [ "$marks" = "$1" ]
}
# A game that ended since `previous` was kept.
previous=
ended() { [ -s "$kept" ] && ! cmp -s "$kept" "$previous"; }
# Waits for the game to present N more frames; with `or_end`, only until
# the game ends.
frames_due= or_end=
frames_pass() {
  frames_due=$(($(frames) + $1)) or_end=${2:-}
  passed() { [ "$(frames)" -ge "$frames_due" ] || { [ -n "$or_end" ] && ended; }; }
  within_a_minute passed || fail "the game stopped presenting: $(cat "$tmp/game.log")"
}

# Plays from the title screen to the game's end; with `hold`, Space stays
# held from the start on. The player goes down to where the objects come from
# and sweeps the width to meet them (about 20 s of play).
play_to_the_end() {
  previous=$tmp/previous.pkr
  if [ -e "$kept" ]; then cp "$kept" "$previous"; else : >"$previous"; fi
  within_a_minute shows title || fail "no title screen to start from: $screen"
  xdotool keydown space
  within_a_minute shows play || fail "Space did not start the game: $screen"
  [ "$1" = hold ] || xdotool keyup space
  xdotool keydown Down
  local way=Right sweeps=0
  until ended; do
    [ $sweeps -lt 60 ] || fail "no game over after $sweeps sweeps"
    xdotool keydown $way
    frames_pass 140 or_end
    xdotool keyup $way
    if [ $way = Right ]; then way=Left; else way=Right; fi
    sweeps=$((sweeps + 1))
  done
  xdotool keyup Down
  within_a_minute shows over || fail "the game ended but shows $screen"
  cp "$kept" "$tmp/game$2.pkr"
  "$sim_exe" --dir "$tmp/game" --check "$tmp/game$2.pkr" >"$tmp/check.log" 2>&1 ||
    fail "the replay of game $2 does not play to its end: $(cat "$tmp/check.log")"
  echo "game $2: $(sed -n 's/^frames //p' "$kept") frames, score $(sed -n 's/^score //p' "$kept"), $sweeps sweeps"
}

within_a_minute shows title || fail "no title screen: $screen"
xdotool key r
within_a_minute marked notice || fail "R with no best game kept said nothing on the window: $marks"
within_a_minute marked none || fail "the notice stayed: $marks"
grep -q "The best game cannot be watched" "$tmp/game.log" || fail "no line on stderr: $(cat "$tmp/game.log")"
play_to_the_end hold 1
mkdir -p "$recorded"
cp "$tmp/game1.pkr" "$recorded/linux-window.pkr"
# Space, held since the game ran, through 120 game-over frames (1.7 s at
# the game's pace, the key repeating): the game-over screen stays.
frames_pass 120
shows over || fail "Space held from before the game over left it: $screen"
xdotool keyup space
xdotool key space
within_a_minute shows title || fail "a fresh Space did not start a new run: $screen"

play_to_the_end release 2
cmp -s "$tmp/game1.pkr" "$tmp/game2.pkr" && fail "the second game kept the first one's replay"
frames_pass 120
shows over || fail "the game-over screen went by itself: $screen"
xdotool key Return
within_a_minute shows title || fail "Enter did not start a new run: $screen"
marked none || fail "a game played shows a mark: $marks"

day_before=$(date -u +%F)
xdotool key d
within_a_minute marked today || fail "D on the title screen shows no mark of today's game: $marks"
play_to_the_end release 3
day_after=$(date -u +%F)
today=$(python3 "$here/../../support/today_replay.py" "$tmp/game3.pkr" "$day_before" "$day_after" 2>&1) ||
  fail "$today"
echo "D played today's game: $today"
frames_pass 120
xdotool key Return
within_a_minute shows title || fail "Enter after today's game did not start a new run: $screen"
marked none || fail "the game after today's is marked: $marks"
xdotool key r
within_a_minute marked replay || fail "the best game watched shows no mark: $marks"
kill -0 "$game" 2>/dev/null || fail "the game ended: $(cat "$tmp/game.log")"
exit 0
