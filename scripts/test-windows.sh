#!/usr/bin/env bash
# Builds the Windows flavour into build-win64/ with MinGW-w64, checks the
# export and import tables of the .mexw64 files, KivControl.dll and the
# stand-in host, then runs the unit tests under Wine: the stand-in host,
# built as libmx.dll and libmex.dll, loads the real .mexw64 files and
# calls them against KivControl.dll, once with MATLAB errors raised by
# longjmp and once as the host's C++ exception (KIV_HOST_ERRORS). Exits
# non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/build-win64

# A folder configured without the toolchain file keeps its host compiler.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_TOOLCHAIN_FILE:' "$build/CMakeCache.txt"; then
  echo "$build was configured without cmake/mingw-w64.cmake; remove it and run again" >&2
  exit 1
fi
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# Wine, in a prefix of its own inside the build folder, without a display,
# without its debug channels, and without offering to install Mono or Gecko.
wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine=$(command -v wine || true)
if [ -z "$wine" ]; then
  echo "Wine is not installed (Debian package wine64): the Windows tests cannot run" >&2
  exit 1
fi
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || [ ! -x /usr/lib/wine/wineserver ] || wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$build/wine-prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

echo
echo "== Preparing the Wine prefix $WINEPREFIX"
# shellcheck source=SCRIPTDIR/progress.sh
source scripts/progress.sh
if ! progress "test-windows: still preparing the Wine prefix" "$wine" wineboot -i >"$build/wineboot.log" 2>&1; then
  cat "$build/wineboot.log" >&2
  echo "wineboot failed" >&2
  exit 1
fi

# The export and import tables, then each test program under Wine
# (tests/windows/CMakeLists.txt registers them, label windows).
echo
echo "== Export and import tables, and the tests under Wine (ctest -L windows)"
status=0
ctest --test-dir "$build" --output-on-failure --parallel 4 -L windows || status=$?

# Let this prefix's wineserver finish before the script ends.
[ -z "$wineserver" ] || "$wineserver" -w || true
exit $status
