#!/bin/bash
# install_service_test.sh BUILD_DIR SOURCE_DIR: installs the build into a
# temporary DESTDIR under umask 077 and checks what running a board needs:
# the server and the replay driver with their manual pages, the systemd unit
# and its default file. The unit must name the installed paths, run the
# board under a user of its own with its database in the state directory,
# pass systemd's own checks where systemd-analyze runs, and its command line
# must start the installed board (against a folder standing in for the state
# directory) with the installed game's data; the installed replay driver
# must check a game with that data too.
set -u
build=$1 src=$2
tmp=$(mktemp -d)
board=
trap 'kill $board 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=/usr/local
(umask 077 && DESTDIR=$tmp/root cmake --install "$build" --prefix $prefix >/dev/null) || fail "cmake --install"
p=$tmp/root$prefix
for f in sbin/pikotama-board bin/pikotama-sim; do
  [ -x "$p/$f" ] && [ "$(stat -c %a "$p/$f")" = 755 ] || fail "$f is missing or not 0755"
done
for f in share/man/man1/pikotama-sim.1.gz share/man/man8/pikotama-board.8.gz share/doc/pikotama-board/changelog.Debian.gz; do
  gzip -t "$p/$f" 2>/dev/null || fail "$f is missing or not gzip"
done
if command -v man >/dev/null; then
  for page in pikotama-sim.1 pikotama-board.8; do
    warnings=$(MANPATH=$p/share/man man --warnings "${page##*.}" "${page%.*}" 2>&1 >/dev/null) || fail "man $page"
    [ -z "$warnings" ] || fail "man $page warns: $warnings"
  done
fi
unit=$p/lib/systemd/system/pikotama-board.service
defaults=$p/etc/default/pikotama-board
[ -f "$unit" ] && [ -f "$defaults" ] || fail "the unit or its default file is missing"
[ "$(stat -c %a "$unit") $(stat -c %a "$defaults")" = "644 644" ] || fail "the unit or its default file is not 0644"

# The unit's settings that the board's data and users depend on.
key() { sed -n "s/^$1=//p" "$unit"; }
exec_start=$(key ExecStart)
for want in "DynamicUser yes" "StateDirectory pikotama-board" "ProtectSystem strict" "NoNewPrivileges yes" \
            "EnvironmentFile -$prefix/etc/default/pikotama-board"; do
  [ "$(key "${want%% *}")" = "${want#* }" ] || fail "the unit's ${want%% *} is '$(key "${want%% *}")', not '${want#* }'"
done
read -ra words <<<"$exec_start"
[ "${words[0]}" = $prefix/sbin/pikotama-board ] || fail "ExecStart runs ${words[0]}"
case " $exec_start " in
  *" --database sqlite:/var/lib/pikotama-board/board.db "*) ;;
  *) fail "ExecStart does not keep the database in the state directory: $exec_start" ;;
esac
[ "${words[-1]}" = '$PIKOTAMA_BOARD_OPTIONS' ] || fail "ExecStart does not end with the default file's options: $exec_start"
grep -q '^PIKOTAMA_BOARD_OPTIONS=' "$defaults" || fail "the default file sets no PIKOTAMA_BOARD_OPTIONS"
(set -e; . "$defaults"; [ -z "$PIKOTAMA_BOARD_OPTIONS" ]) || fail "the default file adds options out of the box"

# systemd's checks, on a copy naming the staged paths: every key known and
# every value parsed (an unknown one is only a warning there, so any output
# fails), the programs and manual pages there, and the hardening in the
# "OK" band of its exposure score.
if systemd-analyze --version >/dev/null 2>&1; then
  sed "s|$prefix/|$p/|g" "$unit" >"$tmp/pikotama-board.service"
  out=$(MANPATH=$p/share/man systemd-analyze verify "$tmp/pikotama-board.service" 2>&1) ||
    fail "systemd-analyze verify: $out"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
  systemd-analyze security --offline=yes --threshold=20 "$tmp/pikotama-board.service" >"$tmp/security" 2>&1 ||
    fail "the unit is too exposed: $(grep Overall "$tmp/security")"
else
  echo "skipped: systemd-analyze is not installed (systemd)"
fi

# The unit's command line, with the options an administrator would add,
# starts the installed board; it makes its database and stops on SIGTERM.
mkdir "$tmp/state"
cmd=()
for w in "${words[@]}"; do
  case $w in
    '$PIKOTAMA_BOARD_OPTIONS') cmd+=(--port 0) ;;
    *) w=${w//\/var\/lib\/pikotama-board/$tmp/state}; cmd+=("${w//$prefix\//$p/}") ;;
  esac
done
"${cmd[@]}" >"$tmp/board.out" 2>"$tmp/board.err" &
board=$!
for _ in $(seq 600); do
  grep -q '^pikotama-board: listening on http://127.0.0.1:[0-9]*/$' "$tmp/board.out" && break
  kill -0 $board 2>/dev/null || { wait $board; fail "the board ended (exit $?): $(cat "$tmp/board.err")"; }
  sleep 0.1
done
grep -q 'listening' "$tmp/board.out" || fail "the board did not listen: $(cat "$tmp/board.err")"
kill -TERM $board
wait $board || fail "the board stopped with exit $?: $(cat "$tmp/board.err")"
board=
[ -s "$tmp/state/board.db" ] || fail "the board made no database in the state directory"

# The installed driver answers and plays with the installed data.
"$p/bin/pikotama-sim" --version | grep -qx 'pikotama-sim [0-9.]*' || fail "pikotama-sim --version"
"$p/bin/pikotama-sim" --help | grep -q '^usage: pikotama-sim' || fail "pikotama-sim --help"
out=$("$p/bin/pikotama-sim" --dir="$p/share/games/pikotama" --check="$src/fuzz/corpus/replay/good-game_over.pkr") ||
  fail "the installed driver refused a good game: $out"
echo "service install ok: $out"
exit 0
