#!/usr/bin/env bash
# A lab's 1 kHz loop in Octave, through kivtrace and without it, side by
# side in one run: two folders of one name length in BUILD/bench, direct
# (a copy of BUILD/octave) and traced (the same with kivtrace in place,
# tests/trace/make_folder.sh, logging into BUILD/bench). Each round runs
# one octave-cli on each, in a fresh random order, each TICKS ticks of a
# 1 ms pause and one kivgetposition timed alone (kiv_bench_tick.m). Prints
# the table of kiv_bench_tick_table.m: per round and over all, the median
# and 99th percentile of a tick's call and what kivtrace adds.
# Usage: tick.sh BUILD ROUNDS TICKS
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 rounds=$2 ticks=$3
out=$build/bench/tick-rounds
rm -rf "$build/bench/direct" "$build/bench/traced" "$out"
mkdir -p "$build/bench/direct" "$out"
find "$build/octave" -maxdepth 1 -type f -exec cp -p {} "$build/bench/direct" \;
bash tests/trace/make_folder.sh "$build/octave" "$build/octave/trace/libKivControl.so" "$build/bench/traced"
trap 'rm -f "$build/bench/tick-round.log"*' EXIT

for r in $(seq "$rounds"); do
  for kind in $(printf '%s\n' direct traced | shuf); do
    KIVTRACE_LOG=$build/bench/tick-round.log octave-cli --no-gui --norc --no-history --quiet --eval \
      "addpath('$PWD/$build/bench/$kind'); addpath('$PWD/bench/octave'); kiv_bench_tick($ticks, '$out/$kind-$r.txt')"
    rm -f "$build/bench/tick-round.log"*
  done
done
octave-cli --no-gui --norc --no-history --quiet --eval \
  "addpath('$PWD/bench/octave'); kiv_bench_tick_table('$out', $rounds)"
