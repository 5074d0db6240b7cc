#!/usr/bin/env bash
# Builds the Windows flavour with the stand-in host and the test programs
# (KIV_BUILD_TESTS) into build-win64/ with MinGW-w64, checks the export and
# import tables of the .mexw64 files, KivControl.dll and the stand-in host,
# runs kivcheck's tests on those files in octave-cli, then runs the unit
# tests under Wine: the stand-in host,
# built as libmx.dll and libmex.dll, loads the real .mexw64 files and
# calls them against KivControl.dll, once with MATLAB errors raised by
# longjmp and once as the host's C++ exception (KIV_HOST_ERRORS). Exits
# non-zero when anything fails. KIV_BUILD_WIN64 names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
export KIV_WERROR=${KIV_WERROR:-ON}
build=${KIV_BUILD_WIN64:-$PWD/build-win64}

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIV_BUILD_TESTS=ON -DKIV_WERROR="$KIV_WERROR" >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# shellcheck source=SCRIPTDIR/results.sh
source scripts/results.sh
# shellcheck source=SCRIPTDIR/progress.sh
source scripts/progress.sh

echo
echo "== kivcheck on the Windows folder, read from Linux in octave-cli"
# kivcheck is MATLAB code; no Octave runs under Wine here, so it reads the
# .mexw64 files and the DLL fixtures (cross-built by the test) from Linux.
code=0
progress "test-windows: kivcheck still reading the PE files" octave-cli --no-gui --norc --no-history --quiet --eval \
  "addpath('$build/matlab'); addpath('$PWD/tests/octave'); addpath('$PWD/tests/windows'); exit(kiv_run_tests('test_kivcheck_pe'))" || code=$?
record "kivcheck on PE files (tests/windows/test_kivcheck_pe.m)" $code

# Wine, in a prefix of its own inside the build folder, without a display,
# without its debug channels, and without offering to install Mono or Gecko.
# shellcheck source=SCRIPTDIR/wine.sh
source scripts/wine.sh
if [ -z "$wine" ]; then
  echo "Wine is not installed (Debian package wine64): the Windows tests cannot run" >&2
  exit 1
fi
export WINEPREFIX=$build/wine-prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

echo
echo "== Preparing the Wine prefix $WINEPREFIX"
if ! progress "test-windows: still preparing the Wine prefix" "$wine" wineboot -i >"$build/wineboot.log" 2>&1; then
  cat "$build/wineboot.log" >&2
  echo "wineboot failed" >&2
  exit 1
fi

# The export and import tables, then each test program under Wine
# (tests/windows/CMakeLists.txt registers them, label windows).
echo
echo "== Export and import tables, and the tests under Wine (ctest -L windows)"
code=0
progress "test-windows: still running the tests under Wine" \
  ctest --test-dir "$build" --output-on-failure --parallel 4 -L windows || code=$?
record "export and import tables, and the tests under Wine (ctest -L windows)" $code

host_path=$(windows_path "$build/host")

# kivtrace in place of KivControl.dll, as a lab puts it: a copy of the
# folder whose KivControl.dll is renamed KivControl-real.dll, with the
# proxy as KivControl.dll; and the same without the real DLL, with no
# KivControl at all, and with a copy of the proxy as the real DLL.
echo
echo "== kivtrace: the proxy's export and import tables"
proxy=$build/matlab/trace/KivControl.dll
trace=$build/tests-trace
code=0
bash tests/windows/check_proxy.sh "$proxy" || code=$?
record "kivtrace proxy tables (tests/windows/check_proxy.sh)" $code
rm -rf "$trace"
bash tests/trace/make_folder.sh "$build/matlab" "$proxy" "$trace/matlab"
bash tests/trace/make_folder.sh "$build/matlab" "$proxy" "$trace/matlab-no-real" --no-real
bash tests/trace/make_folder.sh "$build/matlab" "$proxy" "$trace/matlab-no-kivcontrol" --no-real
rm "$trace/matlab-no-kivcontrol/KivControl.dll"
bash tests/trace/make_folder.sh "$build/matlab" "$proxy" "$trace/matlab-behind-itself"
cp "$proxy" "$trace/matlab-behind-itself/KivControl-real.dll"
trace_path=$(windows_path "$trace/matlab")
run_trace() {  # what, environment and program...
  local what=$1 code=0
  shift
  echo
  echo "== $what under Wine"
  progress "test-windows: still running $what under Wine" env "$@" || code=$?
  record "$what under Wine" $code
}
run_trace "kiv_gateway_tests through kivtrace" KIV_MEX_DIR="$trace_path" KIVTRACE_LOG="$(windows_path "$trace/suite.log")" \
  WINEPATH="$host_path;$trace_path" "$wine" "$build/tests/kiv_gateway_trace_tests.exe" --gtest_brief=1 --gtest_color=no
# The log that suite wrote under Wine, read back by kivtrace's reader, the .mexw64.
run_trace "kivtrace_read of the suite's log" KIV_PROXY_LOG="$(windows_path "$trace/suite.log")" \
  WINEPATH="$host_path" "$wine" "$build/tests/kiv_kivtrace_read_tests.exe" --gtest_brief=1 --gtest_color=no \
  --gtest_filter=KivtraceRead.ALogTheProxyWroteReadsWhole
run_trace "kiv_trace_tests" KIV_MEX_DIR="$trace_path" KIVTRACE_LOG="$(windows_path "$trace/named.log")" \
  WINEPATH="$host_path;$trace_path" "$wine" "$build/tests/kiv_trace_tests.exe" --gtest_brief=1 --gtest_color=no \
  --gtest_filter=-TraceLimit.*
lifecycle=$build/tests/kiv_trace_lifecycle.exe
run_trace "kiv_trace_tests' log after a normal exit, closed and cut (kiv_trace_lifecycle closed)" WINEPATH="$host_path" \
  "$wine" "$lifecycle" closed "$trace_path" "$(windows_path "$trace/named.log")"
# Wine sets TEMP and TMP from the prefix, not from this environment: the
# default log goes to the prefix's temp folder, emptied of old logs first.
rm -f "$WINEPREFIX"/drive_c/users/*/Temp/kivtrace-*.log
run_trace "kiv_trace_tests, default log" KIV_MEX_DIR="$trace_path" \
  WINEPATH="$host_path;$trace_path" "$wine" "$build/tests/kiv_trace_tests.exe" --gtest_brief=1 --gtest_color=no \
  --gtest_filter=-TraceLimit.*
run_trace "kiv_trace_tests, size limit" KIV_MEX_DIR="$trace_path" KIVTRACE_LOG="$(windows_path "$trace/limited.log")" \
  KIVTRACE_LIMIT_MB=0.01 WINEPATH="$host_path;$trace_path" "$wine" "$build/tests/kiv_trace_tests.exe" \
  --gtest_brief=1 --gtest_color=no --gtest_filter=TraceLimit.*
for check in "matlab proxy" "matlab-no-real fails" "matlab-no-kivcontrol fails" "matlab-behind-itself refuses"; do
  set -- $check
  run_trace "kiv_trace_load $1 ($2)" KIVTRACE_LOG="$(windows_path "$trace/load-$1.log")" WINEPATH="$host_path" \
    "$wine" "$build/tests/kiv_trace_load.exe" "$(windows_path "$trace/$1/kivinit.mexw64")" "$2"
done
run_trace "kiv_trace_load of the ordinary folder (board)" WINEPATH="$host_path" \
  "$wine" "$build/tests/kiv_trace_load.exe" "$(windows_path "$build/matlab/kivinit.mexw64")" board
# Unloads and reloads: the real DLL unloads with the proxy, each part of
# the log is complete, in the named log and in the process's one default
# log; a process killed after its calls leaves them all in its log.
run_trace "kiv_trace_lifecycle reload, named log" KIVTRACE_LOG="$(windows_path "$trace/reload.log")" \
  WINEPATH="$host_path" "$wine" "$lifecycle" reload "$trace_path"
rm -f "$WINEPREFIX"/drive_c/users/*/Temp/kivtrace-*.log
run_trace "kiv_trace_lifecycle reload, default log" WINEPATH="$host_path" "$wine" "$lifecycle" reload "$trace_path"
# kivtrace('status') through the proxy and without it, and a KIVTRACE_LOG
# that cannot be the log (its folder is missing): a default log, named by
# the status.
run_trace "kiv_trace_lifecycle status through the proxy" KIVTRACE_LOG="$(windows_path "$trace/status.log")" \
  WINEPATH="$host_path" "$wine" "$lifecycle" status "$trace_path" proxy
run_trace "kiv_trace_lifecycle status of the ordinary folder" WINEPATH="$host_path" \
  "$wine" "$lifecycle" status "$(windows_path "$build/matlab")" board
rm -f "$WINEPREFIX"/drive_c/users/*/Temp/kivtrace-*.log
run_trace "kiv_trace_lifecycle full default log, then a new one" KIVTRACE_LIMIT_MB=0.02 WINEPATH="$host_path" \
  "$wine" "$lifecycle" full "$trace_path"
rm -f "$WINEPREFIX"/drive_c/users/*/Temp/kivtrace-*.log
run_trace "kiv_trace_lifecycle refused KIVTRACE_LOG" KIVTRACE_LOG='C:\no\such\dir\x.log' \
  WINEPATH="$host_path" "$wine" "$lifecycle" refused "$trace_path"
# A log whose folder and name hold letters past ASCII: the proxy opens it
# by its wide-character name, and writes the names into it as UTF-8.
wide_names() {
  local folder="$trace/Jürgen Müller" code=0
  local log="$folder/Sitzung-Müller.log"
  rm -rf "$folder"
  mkdir -p "$folder"
  KIVTRACE_LOG="$(windows_path "$log")" WINEPATH="$host_path" "$wine" "$lifecycle" kill "$trace_path" 20 || code=$?
  [ $code -eq 9 ] || { echo "the process was not killed ($code)"; return 1; }
  [ -s "$log" ] && [ -e "$log.blocks" ] || { echo "no $log and its blocks file"; ls -la "$folder"; return 1; }
  grep -aqF 'Sitzung-Müller.log.blocks' "$log" || { echo "$log does not name its blocks file in UTF-8"; return 1; }
}
echo
echo "== kiv_trace_lifecycle, a log named in letters past ASCII, under Wine"
code=0
wide_names || code=$?
record "kiv_trace_lifecycle, a log named in letters past ASCII, under Wine" $code

# A log in a folder whose name holds letters outside the ANSI code page,
# written through the proxy and read back by its full name by the reader,
# the .mexw64, as a lab in such a folder would.
letters_read_back() {
  local folder="$trace/Łukasz Świątek" code=0
  local log="$folder/Sitzung-Müller.log"
  rm -rf "$folder"
  mkdir -p "$folder"
  KIVTRACE_LOG="$(windows_path "$log")" WINEPATH="$host_path" "$wine" "$lifecycle" reload "$trace_path" ||
    { echo "the session through the proxy failed"; return 1; }
  [ -s "$log" ] || { echo "no $log"; ls -la "$folder"; return 1; }
  KIV_PROXY_LOG="$(windows_path "$log")" WINEPATH="$host_path" "$wine" "$build/tests/kiv_kivtrace_read_tests.exe" \
    --gtest_color=no --gtest_filter=KivtraceRead.ALogTheProxyWroteReadsWhole >"$folder/read.out" 2>&1 || code=$?
  cat "$folder/read.out"
  [ $code -eq 0 ] && grep -q '^\[       OK \] KivtraceRead.ALogTheProxyWroteReadsWhole' "$folder/read.out"
}
echo
echo "== kivtrace_read of a log named in letters outside the code page, under Wine"
code=0
letters_read_back || code=$?
record "kivtrace_read of a log named in letters outside the code page, under Wine" $code

killed() {
  local code=0
  rm -f "$trace"/killed.log*
  KIVTRACE_LOG="$(windows_path "$trace/killed.log")" WINEPATH="$host_path" "$wine" "$lifecycle" kill "$trace_path" 2000 ||
    code=$?
  [ $code -eq 9 ] || { echo "the process was not killed ($code)"; return 1; }
  WINEPATH="$host_path" "$wine" "$lifecycle" killed "$trace_path" "$(windows_path "$trace/killed.log")" 2000
}
echo
echo "== kiv_trace_lifecycle, a killed process, under Wine"
code=0
killed || code=$?
record "kiv_trace_lifecycle, a killed process, under Wine" $code

# Two processes given one KIVTRACE_LOG: the holder logs there alone, and
# the other logs to a default log of its own that names the busy file.
shared() {
  local log=$trace/shared.log temp second
  temp=$(ls -d "$WINEPREFIX"/drive_c/users/*/Temp | head -n 1)
  rm -f "$log"* "$temp"/kivtrace-*.log
  KIVTRACE_LOG="$(windows_path "$log")" WINEPATH="$host_path" "$wine" "$lifecycle" hold "$trace_path" 6 &
  local holder=$!
  for _ in $(seq 200); do [ -s "$log" ] && break; sleep 0.05; done
  KIVTRACE_LOG="$(windows_path "$log")" WINEPATH="$host_path" "$wine" "$lifecycle" kill "$trace_path" 50
  wait $holder || { echo "the holder failed"; return 1; }
  WINEPATH="$host_path" "$wine" "$lifecycle" closed "$trace_path" "$(windows_path "$log")" 1 2 ||
    { echo "$log does not hold its holder's two calls alone"; return 1; }
  second=$(ls "$temp"/kivtrace-*.log 2>/dev/null | head -n 1)
  [ -n "$second" ] || { echo "the second process left no default log"; return 1; }
  WINEPATH="$host_path" "$wine" "$lifecycle" killed "$trace_path" "$(windows_path "$second")" 50 ||
    { echo "$second does not hold the second process's 50 calls"; return 1; }
  grep -aqF 'cannot be the log: another process is writing it' "$second" ||
    { echo "$second does not say why it was used"; return 1; }
}
echo
echo "== kiv_trace_lifecycle, two processes given one KIVTRACE_LOG, under Wine"
code=0
shared || code=$?
record "kiv_trace_lifecycle, two processes given one KIVTRACE_LOG, under Wine" $code

# kivsim and kivinit in folders named in other scripts, with
# kivsim('reset') as the first call, as a lab's first session there makes
# it: C:\users\Łukasz Świątek\kiv inside the prefix, Greek and Japanese
# names on drive Z:; each beside the board, behind the proxy, and with no
# KivControl.
names=$build/tests-names
rm -rf "$names" "$WINEPREFIX/drive_c/users/Łukasz Świątek"
for place in "C:\users\Łukasz Świątek\kiv|$WINEPREFIX/drive_c/users/Łukasz Świątek/kiv" \
             "$(windows_path "$names/Σωκράτης")|$names/Σωκράτης" "$(windows_path "$names/実験室 データ")|$names/実験室 データ"; do
  windows=${place%%|*} linux=${place#*|}
  for layout in board proxy missing; do
    suffix=-$layout
    [ $layout != board ] || suffix=""
    bash tests/names/make_folder.sh "$build/matlab" "$linux$suffix" $layout "$proxy"
    run_trace "kivsim in $windows$suffix ($layout)" KIVTRACE_LOG="$(windows_path "$names/$layout.log")" \
      WINEPATH="$host_path" "$wine" "$build/tests/kiv_kivsim_folder.exe" "$windows$suffix" $layout
  done
done

# Let this prefix's wineserver finish before the script ends.
[ -z "$wineserver" ] || "$wineserver" -w || true

print_results "Windows results"
exit $status
