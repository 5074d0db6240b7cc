#!/usr/bin/env bash
# run_under_wine.sh WINE PREFIX PROGRAM DIR...: runs one Windows test
# program under Wine, in the Wine prefix PREFIX (prepared by
# scripts/test-windows.sh), finding its DLLs in the DIRs through PATH,
# without a display, without Wine's debug channels, and without offering
# to install Mono or Gecko. Registered with CTest by tests/windows.
set -euo pipefail
# windows_path; its own choice of wine is replaced by the one CTest found.
# shellcheck source=../../scripts/wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine.sh"  # windows_path
wine=$1 prefix=$2 program=$3
shift 3
path=""
for dir in "$@"; do
  path="${path:+$path;}$(windows_path "$dir")"
done
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPATH=$path
unset DISPLAY WAYLAND_DISPLAY
exec "$wine" "$program" --gtest_brief=1 --gtest_color=no
