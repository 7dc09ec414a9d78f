#!/bin/sh
# Runs a Windows program under Wine for the tests: quiet, in the prefix the
# caller chose (WINEPREFIX; by default one in the build folder beside the
# program's bin/), without the .NET and HTML engines a new prefix would ask
# to download. Arguments that are absolute Linux paths become Z: paths, the
# drive where Wine shows the Linux file system.
prog=$1
shift
: "${WINEPREFIX:=$(cd "$(dirname "$prog")/.." && pwd)/wine}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for a in "$@"; do
  shift
  case $a in
    /*) set -- "$@" "Z:$a" ;;
    *) set -- "$@" "$a" ;;
  esac
done
exec wine "$prog" "$@"
