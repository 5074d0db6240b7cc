#!/usr/bin/env bash
# The longest calls of a recording through kivtrace (proxy_stalls.cpp),
# and the system calls the process made meanwhile that a writer should
# never make on a call's path: writes of blocks (pwrite64) and unmapping.
# A fresh log each run, in the build folder (not a tmpfs: the disk's own
# page cache, as a lab has it).
# Usage: stalls.sh BUILD_DIR [PROXY]   (PROXY: another libKivControl.so to measure, e.g. an earlier build's)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
proxy=${2:-$build/matlab/trace/libKivControl.so}
out=$(mktemp -d "$build/stalls.XXXXXX")
trap 'rm -rf "$out"' EXIT
bash "$here/../tests/trace/make_folder.sh" "$build/matlab" "$proxy" "$out/folder" >/dev/null
KIVTRACE_LOG=$out/stalls.log "$build/bench/kiv_bench_proxy_stalls" "$out/folder"
rm -f "$out"/stalls.log*
if command -v strace >/dev/null; then
  KIVTRACE_LOG=$out/stalls.log strace -f -c -e trace=pwrite64,munmap,mmap,fallocate,ftruncate -o "$out/strace" \
    "$build/bench/kiv_bench_proxy_stalls" "$out/folder" >/dev/null
  echo
  echo "System calls of the whole run (strace -c; the writer's thread's own included):"
  sed -n '1,/^------ -----/d; p' "$out/strace" | grep -v -- '------' || true
fi
