#!/usr/bin/env bash
# The sanitizer pass: configures build-asan with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer (float-cast-overflow included) in every
# library and MEX file, and the fuzz target; builds it; runs the unit
# tests and the corpus replay under the sanitizers (ctest); then fuzzes
# every gateway for FUZZ_SECONDS (default 60) from a copy of the corpus.
# Any sanitizer report, failed test or fuzz finding fails the script.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=build-asan
# Sanitizer reports end the process with a symbolized stack; leaks count.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

fail() {
  echo "sanitizers: FAILED ($1)"
  exit 1
}

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIV_SANITIZE=address,undefined -DKIV_BUILD_FUZZ=ON -DKIV_BUILD_OCTAVE=OFF -DKIV_WERROR=ON >/dev/null || fail "configure"
cmake --build "$build" --parallel "$(nproc)" || fail "build"
# shellcheck source=SCRIPTDIR/progress.sh
source scripts/progress.sh
progress "sanitizers: CTest still running" ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" \
  || fail "unit tests under the sanitizers"

# Fuzz from a copy, so that the run never writes into the committed corpus.
work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work/corpus" "$work/findings"
cp fuzz/corpus/* "$work/corpus/"
echo "sanitizers: fuzzing for ${seconds} s"
progress "sanitizers: still fuzzing (of ${seconds} s)" \
  "$build/fuzz/kiv_fuzz" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
  -artifact_prefix="$work/findings/" "$work/corpus" >"$work/fuzz.log" 2>&1
status=$?
grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb))' "$work/fuzz.log"
if [ $status -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
  tail -n 60 "$work/fuzz.log"
  echo "sanitizers: the failing input is in $work/findings/; replay it with $build/fuzz/kiv_fuzz <file>"
  fail "fuzzing found a fault"
fi
echo "sanitizers: clean (unit tests and ${seconds} s of fuzzing under ASan and UBSan)"
