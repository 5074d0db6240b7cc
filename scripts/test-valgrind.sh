#!/usr/bin/env bash
# Runs the Octave test suite (tests/octave/test_*.m) once, in one
# octave-cli process, under valgrind memcheck, with the Octave flavour of
# build/ (built first by scripts/build.sh). Octave's own reports are
# suppressed by tests/valgrind/octave.supp, each entry explained there.
# Fails when a test fails, when any invalid access is reported, or when
# any report (invalid access, uninitialised value, bad free, definite
# leak) has a stack through our code: the gateways, the frame, the
# simulated board, kivsim, the test probe. The full log stays in
# build/valgrind/memcheck.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export KIV_WERROR=${KIV_WERROR:-ON}
# shellcheck source=SCRIPTDIR/progress.sh
source scripts/progress.sh
progress "memcheck: still building into build/" bash scripts/build.sh >/dev/null
[ -f build/octave/kivinit.mex ] || { echo "memcheck: the Octave flavour was not built (no mkoctfile?)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed (scripts/setup.sh)" >&2; exit 1; }

mkdir -p build/valgrind
log=build/valgrind/memcheck.log
# kivcheck's and kivsetup's tests run MATLAB code only (kivcheck reads
# files and loads nothing; kivsetup sets the path and runs kivcheck), so
# memcheck has nothing of ours to see there; under valgrind they would take
# an hour.
tests=$(cd tests/octave && ls test_*.m | grep -vE '^test_(kivcheck|kivsetup)' | sed -e 's/\.m$//' -e "s/.*/'&'/" | paste -sd, -)
echo "memcheck: running ${tests//\'/} under valgrind (a minute or two)"
set +e
progress "memcheck: still running" valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --track-origins=yes --keep-debuginfo=yes --num-callers=40 --fullpath-after= \
  --suppressions=tests/valgrind/octave.supp --log-file="$log" \
  octave-cli --no-gui --norc --no-history --quiet --eval \
  "addpath('$root/build/octave'); addpath('$root/build/octave/examples', '-end'); addpath('$root/build/octave-probe'); addpath('$root/tests/octave');
   s = 0; for t = {$tests}, s = max (s, kiv_run_tests (t{1})); end; exit (s)"
suite=$?
set -e
grep -q 'ERROR SUMMARY' "$log" || { echo "memcheck: valgrind wrote no summary to $log" >&2; exit 1; }

# One report is the block from its title line to the next empty line.
# Ours: a frame in our sources (full paths) or in one of our built files.
verdict=$(awk -v root="$root" '
  function flush() {
    if (title != "" && frames > 0) {
      invalid = title ~ /^(Invalid (read|write|free)|Mismatched free|Source and destination overlap)/
      leak = title ~ /definitely lost/
      if (touches) { ours++; print block > "/dev/stderr" }
      else if (invalid) { elsewhere++; print block > "/dev/stderr" }
      else if (leak) other_leaks++
    }
    title = ""; block = ""; frames = 0; touches = 0
  }
  /^==[0-9]+== *$/ { flush(); next }
  /^==[0-9]+==    (at|by) 0x/ {
    frames++
    block = block "\n" $0
    if (index($0, root "/frame/") || index($0, root "/gateways/") || index($0, root "/simboard/") || index($0, root "/tools/") ||
        index($0, root "/tests/octave/") || $0 ~ /\(in [^)]*(\.mex|libKivControl\.so)\)/)
      touches = 1
    next
  }
  /^==[0-9]+== / {
    line = $0; sub(/^==[0-9]+== +/, "", line)
    if (title == "") { title = line; block = $0 } else block = block "\n" $0
  }
  END { flush(); printf "%d %d %d\n", ours, elsewhere, other_leaks }
' "$log")
read -r ours elsewhere other_leaks <<<"$verdict"
summary=$(grep -o 'ERROR SUMMARY: .*' "$log" | tail -1)

echo "memcheck: $summary"
echo "memcheck: $ours report(s) through our code, $elsewhere invalid access(es) elsewhere," \
     "$other_leaks unsuppressed definite leak(s) of Octave's own (see $log)"
if [ "$suite" -ne 0 ]; then
  echo "memcheck: FAILED (the Octave test suite failed under valgrind)"
  exit 1
fi
if [ "$ours" -ne 0 ] || [ "$elsewhere" -ne 0 ]; then
  echo "memcheck: FAILED"
  exit 1
fi
echo "memcheck: clean (Octave suite passed; no invalid access, no report through our code)"
