#!/usr/bin/env bash
# The reading benchmark: kivtrace('read') on the log of one hour of a
# typical session (kiv_bench_hour_log), in a fresh octave-cli, ROUNDS reads.
# Prints the table of kiv_bench_read.m. The log and its blocks file (about
# 410 MB in format 3, 490 MB in format 2) are written into BUILD/bench and
# deleted afterwards.
# Usage: read.sh BUILD ROUNDS [FORMAT]   (FORMAT 3, the default, or 2)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 rounds=$2 format=${3:-3}
log=$PWD/$build/bench/hour.log
trap 'rm -f "$log" "$log.blocks"' EXIT
"$build/bench/kiv_bench_hour_log" "$log" 3600 "$format"
octave-cli --no-gui --norc --no-history --quiet --eval \
  "addpath('$PWD/$build/octave'); addpath('$PWD/bench/octave'); kiv_bench_read('$log', $rounds)"
