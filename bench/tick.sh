#!/usr/bin/env bash
# A lab's 1 kHz loop in Octave, through kivtrace and without it, side by
# side: two folders of one name length in BUILD/bench, direct (a copy of
# BUILD/octave) and traced (the same with kivtrace in place,
# tests/trace/make_folder.sh, logging into BUILD/bench), each with the
# bench's MEX files kiv_bench_clock and kiv_bench_core beside the gateways.
# Each round runs one octave-cli on each folder at the same time, each
# TICKS ticks of a 1 ms pause and one timed kivgetposition
# (kiv_bench_tick.m), the two starting their timed ticks together. The two
# sides are each on a core of their own, and swap cores every SLOT seconds
# and from one round to the next, so that what else the machine does falls
# on both alike. Prints the tables of kiv_bench_tick_table.m.
# Usage: tick.sh BUILD ROUNDS TICKS
#   KIV_BENCH_TICK_CPUS=A,B  the two cores (default: the two least busy
#                            over a second)
#   KIV_BENCH_TICK_SLOT=S    seconds between swaps of the cores (0.1)
#   KIV_BENCH_TICK_FIFO=PRIO run both processes under chrt -f PRIO (off by
#                            default; needs the right to, as root has)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 rounds=$2 ticks=$3
fifo=${KIV_BENCH_TICK_FIFO:-}
slot=${KIV_BENCH_TICK_SLOT:-0.1}
out=$build/bench/tick-rounds

# The two cores that were least busy over the last second.
idle_cores() {
  busy() { awk '/^cpu[0-9]/ { print substr($1, 4), $2 + $3 + $4 + $7 + $8 + $9 }' /proc/stat; }
  local before after
  before=$(busy)
  sleep 1
  after=$(busy)
  join <(echo "$before") <(echo "$after") | awk '{ print $3 - $2, $1 }' | sort -n | head -2 | awk '{ print $2 }' |
    paste -sd,
}
cpus=${KIV_BENCH_TICK_CPUS:-$(idle_cores)}
IFS=, read -r cpu_a cpu_b <<<"$cpus"
[ -n "$cpu_a" ] && [ -n "$cpu_b" ] && [ "$cpu_a" != "$cpu_b" ] || {
  echo "tick.sh: KIV_BENCH_TICK_CPUS must name two cores, as 3,7 (got '$cpus')" >&2
  exit 1
}
run=(taskset -c)
priority=()
[ -z "$fifo" ] || priority=(chrt -f "$fifo")

rm -rf "$build/bench/direct" "$build/bench/traced" "$out"
mkdir -p "$build/bench/direct" "$out"
find "$build/octave" -maxdepth 1 -type f -exec cp -p {} "$build/bench/direct" \;
bash tests/trace/make_folder.sh "$build/octave" "$build/octave/trace/libKivControl.so" "$build/bench/traced"
for kind in direct traced; do
  cp -p "$build/bench/octave/kiv_bench_clock.mex" "$build/bench/octave/kiv_bench_core.mex" "$build/bench/$kind"
done
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -f "$out"/*.log*' EXIT

# One side of a round, in the background: exec, so that its pid is the
# process's. Both sides get the same environment, of the same lengths.
# What a side prints to stderr (kivtrace's line naming its log) is shown
# only if a side fails.
side() {  # kind round first-core second-core
  export KIVTRACE_LOG=$PWD/$out/$1-$2.log
  exec "${run[@]}" "$3" "${priority[@]}" octave-cli --no-gui --norc --no-history --quiet --eval \
    "addpath('$PWD/$build/bench/$1'); addpath('$PWD/bench/octave');
     kiv_bench_tick($ticks, '$out/$1-$2.txt', '$out/ready-$1', '$out/go', [$3 $4], $slot)" 2>"$out/$1.err"
}
failed() {  # round
  echo "tick.sh: a side of round $1 failed:" >&2
  cat "$out/direct.err" "$out/traced.err" >&2
  exit 1
}

for r in $(seq "$rounds"); do
  if ((r % 2)); then direct=$cpu_a traced=$cpu_b; else direct=$cpu_b traced=$cpu_a; fi
  rm -f "$out/ready-direct" "$out/ready-traced" "$out/go"
  side direct "$r" "$direct" "$traced" &
  pids=($!)
  side traced "$r" "$traced" "$direct" &
  pids+=($!)
  until [ -e "$out/ready-direct" ] && [ -e "$out/ready-traced" ]; do
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null || failed "$r"
    done
    sleep 0.02
  done
  touch "$out/go"
  for pid in "${pids[@]}"; do wait "$pid" || failed "$r"; done
  pids=()
  echo "$r $direct $traced" >>"$out/cores.txt"
  rm -f "$out"/*.log*
done
echo "Cores $cpu_a and $cpu_b, swapped every $slot s${fifo:+, under chrt -f $fifo}; $(uptime | sed 's/.*load/load/')"
echo
octave-cli --no-gui --norc --no-history --quiet --eval \
  "addpath('$PWD/bench/octave'); kiv_bench_tick_table('$out', $rounds)"
