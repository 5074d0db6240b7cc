#!/usr/bin/env bash
# The kivtrace benchmark: what the proxy adds to a call in Octave. Lays out
# two folders of one name length beside each other in BUILD/bench: direct
# (a copy of BUILD/octave) and traced (the same with kivtrace in place,
# tests/trace/make_folder.sh). Each round runs three octave-cli processes
# in a fresh random order: direct, traced with its log in BUILD/bench
# (deleted after the round), and traced with a log that cannot open; each
# times every call of kiv_bench_cases. Prints the table of medians, then
# kiv_bench_proxy's: the proxy against the board called directly, no host,
# and the size of an hour's log.
# Usage: trace.sh BUILD ROUNDS SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 rounds=$2 seconds=$3
out=$build/bench/trace-rounds
rm -rf "$build/bench/direct" "$build/bench/traced" "$out"
mkdir -p "$build/bench/direct" "$out"
find "$build/octave" -maxdepth 1 -type f -exec cp -p {} "$build/bench/direct" \;
bash tests/trace/make_folder.sh "$build/octave" "$build/octave/trace/libKivControl.so" "$build/bench/traced"

round() {  # kind, round
  local folder=$1 log=$build/bench/trace-round.log
  case $1 in
    unlogged) folder=traced log=$build/bench/no-such-folder/trace.log ;;
  esac
  KIVTRACE_LOG=$log octave-cli --no-gui --norc --no-history --quiet --eval \
    "addpath('$PWD/$build/bench/$folder'); addpath('$PWD/bench/octave'); kiv_bench_proxy_round($seconds, '$out/$1-$2.txt')"
  rm -f "$build/bench/trace-round.log"*
}
for r in $(seq "$rounds"); do
  for kind in $(printf '%s\n' direct traced unlogged | shuf); do
    round "$kind" "$r"
  done
done
octave-cli --no-gui --norc --no-history --quiet --eval \
  "addpath('$PWD/bench/octave'); kiv_bench_proxy_table('$out', $rounds)"

# The same without a host: the operations called through the proxy and
# directly in one process, and a memcpy of one 6-channel block; then the
# log of an hour of a typical session, and its size.
echo
KIVTRACE_LOG=$build/bench/trace-round.log KIVTRACE_LIMIT_MB=100000 \
  "$build/bench/kiv_bench_proxy" "$build/bench/traced" "$rounds"
rm -f "$build/bench/trace-round.log"*
echo
KIVTRACE_LOG=$build/bench/trace-hour.log "$build/bench/kiv_bench_proxy" "$build/bench/traced" --hour
rm -f "$build/bench/trace-hour.log"*
