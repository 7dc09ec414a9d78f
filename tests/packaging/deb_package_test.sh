#!/bin/bash
# deb_package_test.sh BUILD_DIR: builds the Debian package under umask 077
# and checks that every folder and file in it has the mode every player
# needs, that it holds what Debian asks of a game (the executable in
# /usr/games, its manual page, the package's changelog, a long description),
# and that lintian finds no error and no warning in it.
set -u
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(umask 077 && cpack --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$tmp/cpack.log")"
deb=$(ls "$tmp"/pikotama_*.deb 2>/dev/null)
[ -f "$deb" ] || fail "no package in $(ls "$tmp")"

# Every entry root's, folders 0755, files 0644, the game 0755.
dpkg-deb -c "$deb" >"$tmp/contents" || fail "dpkg-deb -c"
awk '$2 != "root/root" ||
     ($1 != "drwxr-xr-x" && $1 != "-rw-r--r--" && !($1 == "-rwxr-xr-x" && $6 == "./usr/games/pikotama"))' \
  "$tmp/contents" >"$tmp/bad"
[ -s "$tmp/bad" ] && fail "built under umask 077, these entries have other modes or owners: $(cat "$tmp/bad")"
for f in ./usr/games/pikotama ./usr/share/man/man6/pikotama.6.gz ./usr/share/doc/pikotama/changelog.Debian.gz \
         ./usr/share/doc/pikotama/copyright ./usr/share/pikotama/dat/tdam.wav; do
  awk -v f="$f" '$6 == f {found = 1} END {exit !found}' "$tmp/contents" || fail "$f is not in the package"
done
dpkg-deb -f "$deb" Description | awk 'NR > 1 {long++} END {exit long < 2}' || fail "no long description"

if ! command -v lintian >/dev/null; then
  echo "skipped: lintian is not installed"
  exit 0
fi
lintian --fail-on error,warning "$deb" >"$tmp/lintian" 2>&1 ||
  fail "lintian: $(cat "$tmp/lintian")"
grep -E '^[EW]:' "$tmp/lintian" && fail "lintian warns"
echo "package ok: $(basename "$deb")"
