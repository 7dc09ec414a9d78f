#!/bin/bash
# deb_package_test.sh BUILD_DIR: builds the Debian packages under umask 077,
# the game (pikotama) and the board (pikotama-board), and checks that every
# folder and file in them has the mode every user needs, that they hold what
# Debian asks (the programs, their manual pages, the changelog, a long
# description; the game in /usr/games; the board's default file a conffile,
# its maintainer scripts),
# that the board takes exactly this version of the game's data, and that
# lintian finds no error and no warning in either, nor a program built
# without the distribution's hardening flags.
set -u
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(umask 077 && cpack --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$tmp/cpack.log")"
game=$(ls "$tmp"/pikotama_*.deb 2>/dev/null)
board=$(ls "$tmp"/pikotama-board_*.deb 2>/dev/null)
[ -f "$game" ] && [ -f "$board" ] || fail "not both packages in $(ls "$tmp")"

# Every entry root's, folders 0755, files 0644, the programs 0755.
check() {  # DEB PROGRAM... FILE...: the programs first, each starting with ./usr/*bin/ or ./usr/games/
  local deb=$1
  shift
  dpkg-deb -c "$deb" >"$tmp/contents" || fail "dpkg-deb -c $deb"
  awk -v programs=" $* " '$2 != "root/root" ||
       ($1 != "drwxr-xr-x" && $1 != "-rw-r--r--" && !($1 == "-rwxr-xr-x" && index(programs, " " $6 " ")))' \
    "$tmp/contents" >"$tmp/bad"
  [ -s "$tmp/bad" ] && fail "$(basename "$deb") built under umask 077, these entries have other modes or owners: $(cat "$tmp/bad")"
  for f in "$@"; do
    awk -v f="$f" '$6 == f {found = 1} END {exit !found}' "$tmp/contents" || fail "$f is not in $(basename "$deb")"
  done
  dpkg-deb -f "$deb" Description | awk 'NR > 1 {long++} END {exit long < 2}' || fail "$(basename "$deb"): no long description"
}
check "$game" ./usr/games/pikotama ./usr/share/man/man6/pikotama.6.gz ./usr/share/doc/pikotama/changelog.Debian.gz \
  ./usr/share/doc/pikotama/copyright ./usr/share/games/pikotama/dat/tdam.wav
check "$board" ./usr/sbin/pikotama-board ./usr/bin/pikotama-sim ./usr/share/man/man8/pikotama-board.8.gz \
  ./usr/share/man/man1/pikotama-sim.1.gz ./usr/lib/systemd/system/pikotama-board.service ./etc/default/pikotama-board \
  ./usr/share/doc/pikotama-board/changelog.Debian.gz ./usr/share/doc/pikotama-board/copyright
mkdir "$tmp/control"
dpkg-deb -e "$board" "$tmp/control" || fail "dpkg-deb -e"
grep -qx /etc/default/pikotama-board "$tmp/control/conffiles" 2>/dev/null || fail "/etc/default/pikotama-board is not a conffile"
# The maintainer scripts that tell systemd of the unit and stop the board on a removal.
for script in postinst prerm postrm; do
  [ -x "$tmp/control/$script" ] && sh -n "$tmp/control/$script" || fail "the $script script is missing or broken"
done
grep -q 'deb-systemd-invoke stop pikotama-board.service' "$tmp/control/prerm" || fail "a removal does not stop the board"
dpkg-deb -x "$board" "$tmp/board"
grep -q '^ExecStart=/usr/sbin/pikotama-board .*--game-dir /usr/share/games/pikotama ' "$tmp/board/usr/lib/systemd/system/pikotama-board.service" &&
  grep -qx 'EnvironmentFile=-/etc/default/pikotama-board' "$tmp/board/usr/lib/systemd/system/pikotama-board.service" ||
  fail "the packaged unit does not name the packaged paths"
version=$(dpkg-deb -f "$game" Version)
dpkg-deb -f "$board" Depends | tr ',' '\n' | grep -qx " *pikotama (= $version)" ||
  fail "pikotama-board does not depend on pikotama (= $version): $(dpkg-deb -f "$board" Depends)"

if ! command -v lintian >/dev/null; then
  echo "skipped: lintian is not installed"
  exit 0
fi
# -I shows the hardening tags too: each names a program built without one
# of the flags dpkg-buildflags gives.
lintian -I --fail-on error,warning "$game" "$board" >"$tmp/lintian" 2>&1 ||
  fail "lintian: $(cat "$tmp/lintian")"
grep -E '^[EW]:' "$tmp/lintian" && fail "lintian warns"
grep -E ' hardening-' "$tmp/lintian" && fail "a program lacks the distribution's hardening"
echo "packages ok: $(basename "$game") $(du -k "$game" | cut -f1) KiB, $(basename "$board") $(du -k "$board" | cut -f1) KiB"
