#!/usr/bin/env bash
# The plotting benchmark, in a fresh octave-cli: kivtrace('plot', LOG, PNG)
# against kivtrace('read', FILE) of the same log, on the logs of a million
# calls (1000 s of a typical session) and of one hour (kiv_bench_hour_log,
# as the reading benchmark writes them). Prints the table of
# kiv_bench_plot.m. The logs, their blocks files (about 630 MB) and the
# figures are written into BUILD/bench and deleted afterwards.
# Usage: plot.sh BUILD ROUNDS
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 rounds=$2
million=$PWD/$build/bench/million-plot.log
hour=$PWD/$build/bench/hour-plot.log
png=$PWD/$build/bench/plot.png
trap 'rm -f "$million" "$million.blocks" "$hour" "$hour.blocks" "$png"' EXIT
"$build/bench/kiv_bench_hour_log" "$million" 1000
"$build/bench/kiv_bench_hour_log" "$hour"
octave-cli --no-gui --norc --no-history --quiet --eval \
  "addpath('$PWD/$build/octave'); addpath('$PWD/bench/octave'); kiv_bench_plot({'$million', '$hour'}, $rounds, '$png')"
