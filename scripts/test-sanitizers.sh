#!/usr/bin/env bash
# The sanitizer pass: configures build-asan with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer (float-cast-overflow included) in every
# library and MEX file, and the fuzz target; builds it; runs the unit
# tests and the corpus replays under the sanitizers (ctest); then fuzzes
# every gateway for FUZZ_SECONDS (default 60) and the log reader and the
# replay's loading for LOG_FUZZ_SECONDS (default 30), each from a copy of
# its corpus. Last, build-tsan: the trace tests (the proxy's writer and its
# thread, the reader of a log being written) under ThreadSanitizer.
# Any sanitizer report, failed test or fuzz finding fails the script.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
log_seconds=${LOG_FUZZ_SECONDS:-30}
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

# Fuzzes TARGET for SECONDS from a copy of CORPUS, so that the run never
# writes into the committed corpus.
fuzz() {
  local target=$1 corpus=$2 seconds=$3
  local work=$build/fuzz-run/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  cp "$corpus"/* "$work/corpus/"
  echo "sanitizers: fuzzing $target for ${seconds} s"
  progress "sanitizers: still fuzzing $target (of ${seconds} s)" \
    "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$work/findings/" "$work/corpus" >"$work/fuzz.log" 2>&1
  local status=$?
  grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb))' "$work/fuzz.log"
  if [ $status -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
    tail -n 60 "$work/fuzz.log"
    echo "sanitizers: the failing input is in $work/findings/; replay it with $build/fuzz/$target <file>"
    fail "fuzzing $target found a fault"
  fi
}
fuzz kiv_fuzz fuzz/corpus "$seconds"
fuzz kiv_fuzz_log fuzz/log-corpus "$log_seconds"

# The trace tests under ThreadSanitizer: the writer's thread beside the
# calls, the reader beside a writer. Octave is no ThreadSanitizer program,
# so only the stand-in host's tests run.
# A forked child starts a log (and its thread) of its own, which
# ThreadSanitizer allows in a process that had threads only with
# die_after_fork=0.
tsan=build-tsan
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:die_after_fork=0}
CC=clang CXX=clang++ cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIV_SANITIZE=thread -DKIV_BUILD_OCTAVE=OFF -DKIV_WERROR=ON >/dev/null || fail "configure ThreadSanitizer"
cmake --build "$tsan" --parallel "$(nproc)" || fail "build ThreadSanitizer"
progress "sanitizers: the trace tests still running under ThreadSanitizer" \
  ctest --test-dir "$tsan" --output-on-failure --parallel "$(nproc)" -R '^(KivtraceRead|KivtraceText|TraceWriter|trace_)' \
  --label-exclude slow || fail "the trace tests under ThreadSanitizer"
echo "sanitizers: clean (unit tests and ${seconds} s + ${log_seconds} s of fuzzing under ASan and UBSan, the trace tests under TSan)"
