#!/usr/bin/env bash
# The replay benchmark, in a fresh octave-cli: what a replayed call costs
# beside the same call without a replay, and kivsim('replay', LOG) of the
# log of one hour of a typical session (kiv_bench_hour_log, as the reading
# benchmark writes it). Prints the tables of kiv_bench_replay.m. The log and
# its blocks file (about 490 MB) are written into BUILD/bench and deleted
# afterwards.
# Usage: replay.sh BUILD ROUNDS SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 rounds=$2 seconds=$3
log=$PWD/$build/bench/hour-replay.log
trap 'rm -f "$log" "$log.blocks"' EXIT
"$build/bench/kiv_bench_hour_log" "$log"
octave-cli --no-gui --norc --no-history --quiet --eval \
  "addpath('$PWD/$build/octave'); addpath('$PWD/bench/octave'); kiv_bench_replay($rounds, $seconds, '$log')"
