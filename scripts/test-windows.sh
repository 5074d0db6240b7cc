#!/usr/bin/env bash
# Builds the Windows flavour into build-win64/ with MinGW-w64, checks the
# export and import tables of the .mexw64 files, KivControl.dll and the
# stand-in host, runs kivcheck's tests on those files in octave-cli, then
# runs the unit tests under Wine: the stand-in host, built as libmx.dll
# and libmex.dll, loads the real .mexw64 files and calls them against
# KivControl.dll. Exits non-zero when anything fails.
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

results=()
status=0
record() {  # what, exit code
  if [ "$2" -eq 0 ]; then
    results+=("passed  $1")
  else
    results+=("FAILED  $1")
    status=1
  fi
}

echo
echo "== Export and import tables"
code=0
bash tests/windows/check_pe.sh "$build/matlab" "$build/host" || code=$?
record "export and import tables (tests/windows/check_pe.sh)" $code

echo
echo "== kivcheck on the Windows folder, read from Linux in octave-cli"
# kivcheck is MATLAB code; no Octave runs under Wine here, so it reads the
# .mexw64 files and the DLL fixtures (cross-built by the test) from Linux.
code=0
octave-cli --no-gui --norc --no-history --quiet --eval \
  "addpath('$build/matlab'); addpath('$PWD/tests/octave'); addpath('$PWD/tests/windows'); exit(kiv_run_tests('test_kivcheck_pe'))" || code=$?
record "kivcheck on PE files (tests/windows/test_kivcheck_pe.m)" $code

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

# Wine sees this machine's files on drive Z:.
windows_path() { local path="Z:$1"; echo "${path//\//\\}"; }

echo
echo "== Preparing the Wine prefix $WINEPREFIX"
if ! "$wine" wineboot -i >"$build/wineboot.log" 2>&1; then
  cat "$build/wineboot.log" >&2
  echo "wineboot failed" >&2
  exit 1
fi

# Each program finds the stand-in host's DLLs, and the gateway tests also
# KivControl.dll, through PATH; the .mexw64 files are loaded by their path.
host_path=$(windows_path "$build/host")
matlab_path=$(windows_path "$build/matlab")
run_suite() {  # program, PATH for it
  echo
  echo "== $1 under Wine"
  local code=0
  WINEPATH=$2 "$wine" "$build/tests/$1.exe" --gtest_brief=1 --gtest_color=no || code=$?
  record "$1 under Wine" $code
}
run_suite kiv_conversion_tests "$host_path"
run_suite kiv_host_tests "$host_path"
run_suite kiv_gateway_tests "$host_path;$matlab_path"

# Let this prefix's wineserver finish before the script ends.
[ -z "$wineserver" ] || "$wineserver" -w || true

echo
echo "== Windows results"
printf '  %s\n' "${results[@]}"
exit $status
