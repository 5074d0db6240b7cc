#!/usr/bin/env bash
# Lays out a folder as a lab puts kivtrace in place: a copy of a flavour's
# folder (its MEX files, help files, demo, kivcheck) whose KivControl is renamed as
# the real library, with the proxy as KivControl beside it. With
# --no-real, the real library is left out.
# Usage: make_folder.sh FLAVOUR_DIR PROXY OUT [--no-real]
set -euo pipefail
flavour=$1 proxy=$2 out=$3 mode=${4:-}
case $(basename "$proxy") in
  *.dll) library=KivControl.dll real=KivControl-real.dll ;;
  *) library=libKivControl.so real=libKivControl-real.so ;;
esac
rm -rf "$out"
mkdir -p "$out"
find "$flavour" -maxdepth 1 -type f -exec cp -p {} "$out" \;
# The tools' helpers, private to them, the examples and the simulator's copy
# go along; the proxy's own folder does not.
[ ! -d "$flavour/private" ] || cp -pr "$flavour/private" "$out/private"
[ ! -d "$flavour/examples" ] || cp -pr "$flavour/examples" "$out/examples"
[ ! -d "$flavour/sim" ] || cp -pr "$flavour/sim" "$out/sim"
if [ "$mode" = --no-real ]; then
  rm "$out/$library"
else
  mv "$out/$library" "$out/$real"
fi
cp -p "$proxy" "$out/$library"
