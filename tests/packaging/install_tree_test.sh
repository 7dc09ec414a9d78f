#!/bin/bash
# install_tree_test.sh BUILD_DIR: installs the build into a temporary DESTDIR
# and checks the tree a desktop expects, validates the desktop entry and the
# AppStream file, then moves the tree elsewhere and starts the game from it:
# it must find its data beside itself and keep its score under $HOME.
set -u
build=$1
tmp=$(mktemp -d)
trap 'kill "$game" 2>/dev/null; rm -rf "$tmp"' EXIT
game=
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR=$tmp/root cmake --install "$build" --prefix /usr/local >/dev/null || fail "cmake --install"
p=$tmp/root/usr/local
id=io.github.pikotama.pikotama

[ -x "$p/bin/pikotama" ] || fail "bin/pikotama"
for f in block.bmp e0.bmp item.bmp my.bmp wep.bmp icon.bmp tdam.wav med.wav; do
  [ -s "$p/share/pikotama/dat/$f" ] || fail "share/pikotama/dat/$f"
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

# Relocated: the data is found from the executable wherever the tree goes.
mv "$p" "$tmp/elsewhere"
mkdir "$tmp/home"
HOME=$tmp/home XDG_DATA_HOME= SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  "$tmp/elsewhere/bin/pikotama" >"$tmp/out" 2>&1 &
game=$!
# A start-up failure ends the game at once; a running one stays on its title screen.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  sleep 0.2
  kill -0 "$game" 2>/dev/null || { wait "$game"; fail "the relocated game ended (exit $?): $(cat "$tmp/out")"; }
done
grep -q "ぴこたま" "$tmp/out" && fail "the relocated game reported: $(cat "$tmp/out")"
[ -e "$tmp/home/.local" ] && fail "the title screen wrote into HOME"
echo "install tree ok ($sizes icon sizes)"
exit 0
