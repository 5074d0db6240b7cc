#!/usr/bin/env bash
# run_under_wine.sh WINE PREFIX PROGRAM DIR...: runs one Windows test
# program under Wine, in the Wine prefix PREFIX (prepared by
# scripts/test-windows.sh), finding its DLLs in the DIRs through PATH,
# without a display, without Wine's debug channels, and without offering
# to install Mono or Gecko. Registered with CTest by tests/windows.
set -euo pipefail
wine=$1 prefix=$2 program=$3
shift 3
# Wine sees this machine's files on drive Z:.
windows_path() { local path="Z:$1"; echo "${path//\//\\}"; }
path=""
for dir in "$@"; do
  path="${path:+$path;}$(windows_path "$dir")"
done
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPATH=$path
unset DISPLAY WAYLAND_DISPLAY
exec "$wine" "$program" --gtest_brief=1 --gtest_color=no
