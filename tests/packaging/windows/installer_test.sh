#!/bin/bash
# installer_test.sh BUILD_WIN: the NSIS installer under Wine. Installed
# silently (/S) into a folder of our choosing (/D=), the game is there with
# its data, its uninstaller and its Start-menu shortcut, and it starts: its
# window shows the title. The uninstaller then removes all of it. The caller
# has set WINEPREFIX and keeps a Wine server up.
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
mkdir -p "$tmp/Programs"
wine "$setup" /S "/D=$(winepath -w "$dir")" >"$tmp/setup.log" 2>&1 || fail "the installer failed: $(cat "$tmp/setup.log")"
for f in pikotama.exe uninstall.exe dat/my.bmp dat/tdam.wav font/ipagp.ttf licences/ipafont.txt README.txt; do
  [ -f "$dir/$f" ] || fail "not installed: $f"
done
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ピコタマ.lnk"
[ -f "$menu" ] || fail "no Start-menu shortcut"
echo "installed silently into $(winepath -w "$dir"), with its shortcut"

start_wine_game "$dir" "ピコタマ 1.0"
within_a_minute title || fail "the installed game shows no title"
echo "the installed game starts"
kill "$game" 2>/dev/null
wait "$game" 2>/dev/null
game=

# The uninstaller copies itself away and returns at once: wait for its work.
wine "$dir/uninstall.exe" /S >"$tmp/uninstall.log" 2>&1
gone() { [ ! -e "$dir" ] && [ ! -e "$menu" ]; }
within_a_minute gone || fail "the uninstaller left: $(cd "$tmp" && find Programs | head)"
echo "the uninstaller removed the game and its shortcut"
exit 0
