#!/usr/bin/env bash
# Sets up (scripts/setup.sh), builds the benchmarks into build-bench/ with
# -DKIV_BUILD_BENCH=ON and runs all of them, printing one table each (also
# kept in build-bench/bench/results.md):
#   1. the time per call of each gateway in octave-cli, against its ideal
#      and an empty MEX function
#   2. each gateway's own instructions per call, counted by callgrind
#   3. the trace block, nChans 2 ... 256, against the host's matrix filled
#      by the library directly, with the allocations of each
#   4. the window conversion of kivsetwindow against memcpy
#   5. what kivtrace adds to each call in octave-cli (bench/trace.sh)
#   5c. the instructions kivtrace adds to each operation, counted by
#      callgrind (bench/proxy_instructions.sh), and its longest calls
#      (bench/stalls.sh)
#   5d. what kivtrace adds to a tick of Octave's 1 kHz loop, the two sides
#      at the same time on two cores (bench/tick.sh)
#   6. kivtrace('read') of a one-hour log in octave-cli (bench/read.sh)
#   7. a replayed call against the same call without a replay, and
#      kivsim('replay', LOG) of the one-hour log (bench/replay.sh)
#   8. kivtrace('plot', LOG, PNG) against kivtrace('read', FILE), on a log
#      of a million calls and the one-hour log (bench/plot.sh)
# Knobs: KIV_BENCH_ROUNDS (21), KIV_BENCH_SECONDS per timed loop in Octave
# (0.05), KIV_BENCH_CALLS counted by callgrind (5000; the proxy's count
# always 10000 calls), KIV_BENCH_TICK_ROUNDS (20) and KIV_BENCH_TICK_TICKS
# (5000) of the 1 kHz loop, and tick.sh's own (KIV_BENCH_TICK_CPUS, _SLOT,
# _FIFO).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${KIV_BENCH_ROUNDS:-21}
seconds=${KIV_BENCH_SECONDS:-0.05}
calls=${KIV_BENCH_CALLS:-5000}
tick_rounds=${KIV_BENCH_TICK_ROUNDS:-20}
tick_ticks=${KIV_BENCH_TICK_TICKS:-5000}

bash scripts/setup.sh
for tool in cmake g++ octave-cli mkoctfile valgrind; do
  command -v "$tool" >/dev/null || {
    echo "bench/run.sh: $tool is missing; see bench/README.md for the set-up" >&2
    exit 1
  }
done

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_BUILD_BENCH=ON -DKIV_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --parallel "$(nproc)" >/dev/null
[ -f build-bench/bench/octave/g_kivgettrace.mex ] || {
  echo "bench/run.sh: the Octave flavour was not built (is liboctave-dev installed?)" >&2
  exit 1
}

octave_bench() {  # function name
  octave-cli --no-gui --norc --no-history --quiet --eval \
    "addpath('$PWD/build-bench/bench/octave'); addpath('$PWD/bench/octave'); $1($rounds, $seconds)"
}

{
  cpu() { lscpu | sed -n "s/^$1: *//p" | head -1; }
  hypervisor=$(cpu "Hypervisor vendor")
  echo "Machine: $(cpu "Model name") (family $(cpu "CPU family"), model $(cpu Model)), $(nproc) cores," \
       "L3 $(cpu "L3 cache"), $(free -g | awk '/^Mem:/ { print $2 }') GiB${hypervisor:+, $hypervisor guest};" \
       "$(. /etc/os-release && echo "$PRETTY_NAME"), $(uname -r)"
  echo "Tools: $(g++ --version | head -1); $(octave-cli --version | head -1); $(valgrind --version)"
  echo "Build: RelWithDebInfo (-O2 -g), as the deliverables"
  echo
  echo "## 1. Per-call cost in Octave"
  echo
  octave_bench kiv_bench_calls
  echo
  echo "## 2. Instructions per call"
  echo
  bash bench/instructions.sh build-bench "$calls"
  echo
  echo "## 3. Trace block"
  echo
  build-bench/bench/kiv_bench_host trace "$rounds"
  echo
  octave_bench kiv_bench_trace
  echo
  echo "## 4. Window conversion"
  echo
  build-bench/bench/kiv_bench_host window "$rounds"
  echo
  echo "## 5. kivtrace in place"
  echo
  bash bench/trace.sh build-bench "$rounds" "$seconds"
  echo
  echo "## 5c. kivtrace's writer: instructions per call, stalls"
  echo
  bash bench/proxy_instructions.sh build-bench 10000
  echo
  bash bench/stalls.sh build-bench
  echo
  echo "## 5d. kivtrace in a 1 kHz loop"
  echo
  bash bench/tick.sh build-bench "$tick_rounds" "$tick_ticks"
  echo
  echo "## 6. Reading a one-hour log"
  echo
  bash bench/read.sh build-bench 5
  echo
  echo "## 7. Replay"
  echo
  bash bench/replay.sh build-bench "$rounds" "$seconds"
  echo
  echo "## 8. Plotting"
  echo
  bash bench/plot.sh build-bench 3
} | tee build-bench/bench/results.md
