#!/usr/bin/env bash
# Lays out OUT (a folder whose name may hold letters of any script) as a
# lab's folder holding kivsim and kivinit from FLAVOUR_DIR: with the
# simulated board beside them (board), with kivtrace's proxy PROXY in
# front of it (proxy: the board renamed as the real library), or with no
# KivControl (missing).
# Usage: make_folder.sh FLAVOUR_DIR OUT board|proxy|missing [PROXY]
set -euo pipefail
flavour=$1 out=$2 layout=$3 proxy=${4:-}
library=libKivControl.so
[ ! -e "$flavour/KivControl.dll" ] || library=KivControl.dll
real=${library/KivControl/KivControl-real}
rm -rf "$out"
mkdir -p "$out"
cp -p "$flavour"/kivsim.mex* "$flavour"/kivinit.mex* "$out"
case $layout in
  board) cp -p "$flavour/$library" "$out" ;;
  proxy) cp -p "$flavour/$library" "$out/$real" && cp -p "$proxy" "$out/$library" ;;
  missing) ;;
  *) echo "make_folder.sh: unknown layout $layout" >&2; exit 2 ;;
esac
