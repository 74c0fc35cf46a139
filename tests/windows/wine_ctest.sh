#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, as CI does:
#
#   bash tests/windows/wine_ctest.sh [ctest arguments...]
#
# after `cmake --preset windows && cmake --build --preset windows`.  It
# creates a throwaway Wine prefix with the crash debugger turned off (so that
# a program that crashes ends with its exception code instead of a backtrace
# and status 0), starts one Wine server detached from CTest's pipes (each
# program then starts in well under a second), runs `ctest --preset windows`,
# and ends the server and removes the prefix whatever the outcome.
set -euo pipefail
cd "$(dirname "$0")/../.."

wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
[ -x "$wine" ] && [ -x "$server" ] || { echo "wine_ctest.sh: $wine and $server are needed (apt-get install wine64)"; exit 2; }

prefix=$(mktemp -d "${TMPDIR:-/tmp}/pointside-wine-XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
finish() {
  "$server" -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap finish EXIT
trap 'exit 130' INT TERM

start=$SECONDS
# Persistent while the tests run, and holding none of CTest's descriptors: a
# server that inherited a test's pipe would keep CTest waiting on it.
"$server" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i </dev/null >/dev/null 2>&1
"$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f </dev/null >/dev/null 2>&1 ||
  true
# A drive Y: of the prefix's own, for the test of a drive alone as a list
# line: Wine maps a drive through a link in dosdevices, and
# DefineDosDeviceA makes none there.
mkdir "$prefix/drive_y"
ln -s ../drive_y "$prefix/dosdevices/y:"
echo "wine prefix ready in $((SECONDS - start)) s"

ctest --preset windows "$@"
