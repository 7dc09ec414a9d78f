#!/bin/bash
# installer_test.sh BUILD_WIN: the NSIS installer under Wine. Installed
# silently (/S) with the desktop shortcut (/DESKTOP) into a folder of our
# choosing (/D=) that already holds files of the player's, the game is there
# with its data, its uninstaller and its shortcuts, and it starts: its window
# shows the title. The uninstaller then removes exactly what the installer
# wrote, and the player's files stay. Installed again without /DESKTOP into a
# new folder there is no desktop shortcut, and the uninstaller leaves no
# folder. The caller has set WINEPREFIX and keeps a Wine server up.
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
XVFB_SESSION_TOOLS="wine winepath xwd python3" . "$here/../../support/xvfb_session.sh"
. "$here/../../platform/windows/wine_window.sh"

# The installer is a GUI program too: it runs with the X server up.
xvfb_session 1920x1080
setup="$build/pikotama-1.0-setup.exe"
[ -f "$setup" ] || fail "no installer: $setup"
# /D= must stand unquoted at the end of the command line, and Wine quotes an
# argument with a space: the folder has none (a real shell passes one as is).
dir="$tmp/Programs/ピコタマ"
mine="dat/notes.txt font/mine.ttf mine.txt sav.dat settings.txt"
mkdir -p "$dir/dat" "$dir/font"
# The player's score is one the game reads; the other files are notes.
mark() { [ "$1" = sav.dat ] && printf '500\r\n' || echo "the player's $1"; }
for f in $mine; do mark "$f" >"$dir/$f"; done
wine "$setup" /S /DESKTOP "/D=$(winepath -w "$dir")" >"$tmp/setup.log" 2>&1 || fail "the installer failed: $(cat "$tmp/setup.log")"
for f in pikotama.exe uninstall.exe dat/my.bmp dat/tdam.wav font/ipagp.ttf licences/ipafont.txt README.txt; do
  [ -f "$dir/$f" ] || fail "not installed: $f"
done
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ピコタマ.lnk"
[ -f "$menu" ] || fail "no Start-menu shortcut"
desktop="$WINEPREFIX/drive_c/users/Public/Desktop/ピコタマ.lnk"
[ -f "$desktop" ] || fail "no desktop shortcut with /DESKTOP"
echo "installed silently into $(winepath -w "$dir"), with its shortcuts"

start_wine_game "$dir" "ピコタマ 1.0"
within_a_minute title || fail "the installed game shows no title"
echo "the installed game starts"
kill "$game" 2>/dev/null
wait "$game" 2>/dev/null
game=

# The uninstaller copies itself away and returns at once: wait for its work.
wine "$dir/uninstall.exe" /S >"$tmp/uninstall.log" 2>&1
# Its own file and the game's lock files go last, after the game's files.
gone() {
  for f in pikotama.exe uninstall.exe sav.dat.lock settings.txt.lock; do [ ! -e "$dir/$f" ] || return 1; done
  [ ! -e "$menu" ] && [ ! -e "$desktop" ]
}
within_a_minute gone || fail "the uninstaller left: $(cd "$tmp" && find Programs | head)"
left=$(cd "$dir" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
want=$(printf '%s\n' $mine | sort | tr '\n' ' ')
[ "$left" = "$want" ] || fail "after the uninstaller the folder holds: $left (the player's files: $want)"
for f in $mine; do
  [ "$(cat "$dir/$f")" = "$(mark "$f")" ] || fail "the player's $f changed"
done
[ -z "$(cd "$dir" && find . -mindepth 1 -type d -empty)" ] || fail "empty folders left"
echo "the uninstaller removed the game and its shortcuts and kept the player's files"

fresh="$tmp/Programs/new"
wine "$setup" /S "/D=$(winepath -w "$fresh")" >"$tmp/setup2.log" 2>&1 || fail "the installer failed: $(cat "$tmp/setup2.log")"
[ -f "$fresh/pikotama.exe" ] || fail "the second install is not there"
[ ! -e "$desktop" ] || fail "a desktop shortcut without /DESKTOP"
wine "$fresh/uninstall.exe" /S >"$tmp/uninstall2.log" 2>&1
within_a_minute test ! -e "$fresh" || fail "the uninstaller left: $(cd "$tmp" && find Programs/new | head)"
echo "without /DESKTOP no desktop shortcut; a folder of the installer's own is removed whole"
exit 0
