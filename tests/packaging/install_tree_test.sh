#!/bin/bash
# install_tree_test.sh BUILD_DIR: installs the build into a temporary DESTDIR
# under umask 077 and checks the tree a desktop expects, with modes every
# player can use, validates the desktop entry and the AppStream file, asks
# the installed game for its version and help, then moves the tree elsewhere
# and starts the game from it: it must find its data beside itself, keep its
# score under $HOME and open a window whose class is the desktop entry's.
set -u
build=$1
tmp=$(mktemp -d)
game= xvfb=
trap 'kill $game $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The installer's umask must not reach the tree.
(umask 077 && DESTDIR=$tmp/root cmake --install "$build" --prefix /usr/local >/dev/null) || fail "cmake --install"
p=$tmp/root/usr/local
id=io.github.pikotama.pikotama

programs="games/pikotama sbin/pikotama-board bin/pikotama-sim"
bad=$(find "$tmp/root" -mindepth 1 \( \( -type d ! -perm 0755 \) -o \( -type f ! -perm 0644 \
  ! -path "$p/games/pikotama" ! -path "$p/sbin/pikotama-board" ! -path "$p/bin/pikotama-sim" \) \) -printf '%m %P\n')
[ -z "$bad" ] || fail "installed under umask 077, these are not 0755 folders and 0644 files: $bad"
for program in $programs; do
  [ "$(stat -c %a "$p/$program")" = 755 ] || fail "$program is $(stat -c %a "$p/$program")"
done
[ -s "$p/share/doc/pikotama/copyright" ] || fail "share/doc/pikotama/copyright"
for f in share/man/man6/pikotama.6.gz share/doc/pikotama/changelog.Debian.gz; do
  gzip -t "$p/$f" 2>/dev/null || fail "$f is missing or not gzip"
done
for f in block.bmp e0.bmp item.bmp my.bmp wep.bmp icon.bmp tdam.wav med.wav; do
  [ -s "$p/share/games/pikotama/dat/$f" ] || fail "share/games/pikotama/dat/$f"
done
[ -f "$p/share/applications/$id.desktop" ] || fail "desktop entry"
[ -f "$p/share/metainfo/$id.metainfo.xml" ] || fail "AppStream file"
grep -qx "Icon=$id" "$p/share/applications/$id.desktop" || fail "the desktop entry names another icon"

# Every icon a PNG whose size is its folder's.
sizes=0
for png in "$p"/share/icons/hicolor/*/apps/$id.png; do
  [ -f "$png" ] || fail "no icons"
  dir=$(basename "$(dirname "$(dirname "$png")")")
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  w=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
  h=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
  [ "${w}x${h}" = "$dir" ] || fail "$png is ${w}x${h}"
  sizes=$((sizes + 1))
done
[ "$sizes" -ge 2 ] || fail "icons in $sizes size(s)"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$p/share/applications/$id.desktop" || fail "desktop-file-validate"
else
  echo "skipped: desktop-file-validate is not installed (desktop-file-utils)"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$p/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
else
  echo "skipped: appstreamcli is not installed (appstream)"
fi

# Asked for its version or help, the game answers and starts nothing: no
# display is needed. Anything else is a usage error.
exe=$p/games/pikotama
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --version) || fail "--version failed"
[ "$version" = "pikotama $(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")" ] ||
  fail "--version printed '$version'"
env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --help | grep -q '^Usage: pikotama' || fail "--help"
env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --bogus >/dev/null 2>&1
[ $? = 2 ] || fail "an unknown argument did not exit with 2"

# Relocated: the data is found from the executable wherever the tree goes.
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || ! command -v xprop >/dev/null; then
  echo "skipped: the relocated start needs Xvfb, xdotool and xprop (xvfb, xdotool, x11-utils)"
  exit 0
fi
mv "$p" "$tmp/elsewhere"
mkdir "$tmp/home"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=:$(head -n1 "$tmp/display")
HOME=$tmp/home XDG_DATA_HOME= SDL_AUDIODRIVER=dummy \
  "$tmp/elsewhere/games/pikotama" >"$tmp/out" 2>&1 &
game=$!
# The window is shown once start-up has read every data file; a start-up
# failure ends the game instead.
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | tail -n1)
  [ -n "$window" ] && break
  kill -0 "$game" 2>/dev/null || { wait "$game"; fail "the relocated game ended (exit $?): $(cat "$tmp/out")"; }
  sleep 0.1
done
[ -n "$window" ] || fail "the relocated game opened no window: $(cat "$tmp/out")"
grep -q "ぴこたま" "$tmp/out" && fail "the relocated game reported: $(cat "$tmp/out")"
[ -e "$tmp/home/.local" ] && fail "the title screen wrote into HOME"

# Desktops match the window to its entry by the class half of WM_CLASS.
class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
wmclass=$(sed -n 's/^StartupWMClass=//p' "$tmp/elsewhere/share/applications/$id.desktop")
[ -n "$class" ] && [ "$class" = "$wmclass" ] || fail "the window's class is '$class', the desktop entry's StartupWMClass '$wmclass'"
echo "install tree ok ($sizes icon sizes, window class $class)"
exit 0
