#!/usr/bin/env bash
# Line coverage of the frame and the gateways reached by a fuzz corpus:
# builds build-fuzzcov (clang source-based coverage, AddressSanitizer),
# replays the corpus once per gateway (KIV_FUZZ_ONLY, so that each MEX
# file writes its own profile) and prints llvm-cov's line figures for
# each gateway's source and for the frame compiled into it.
# Usage: fuzz/coverage.sh [CORPUS_DIR]   (default fuzz/corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
corpus=$(realpath "${1:-fuzz/corpus}")
build=build-fuzzcov
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIV_SANITIZE=address -DKIV_BUILD_FUZZ=ON -DKIV_BUILD_OCTAVE=OFF -DKIV_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate \
  -DCMAKE_MODULE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null

profiles=$build/coverage
rm -rf "$profiles"
mkdir -p "$profiles"
# The profile runtime in each unloaded MEX file keeps a copy of its file
# name until exit: not a leak of ours.
export ASAN_OPTIONS=detect_leaks=0
gateways=$(cd "$build/matlab" && ls ./*.mexa64 | sed -e 's|^\./||' -e 's/\.mexa64$//')
for name in $gateways; do
  KIV_FUZZ_ONLY=$name LLVM_PROFILE_FILE="$root/$profiles/$name-%m.profraw" \
    "$build/fuzz/kiv_fuzz" -runs=0 "$corpus" >/dev/null 2>&1
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"

printf '%-16s %-40s %s\n' gateway source "lines covered"
total=0
covered=0
for name in $gateways; do
  file=$(find gateways -name "$name.cpp")
  # llvm-cov's table: Filename Regions Missed Cover Functions Missed Executed Lines Missed Cover ...
  while read -r source lines missed; do
    printf '%-16s %-40s %d/%d\n' "$name" "$source" $((lines - missed)) "$lines"
    total=$((total + lines))
    covered=$((covered + lines - missed))
  done < <(llvm-cov report "$build/matlab/$name.mexa64" -instr-profile="$profiles/all.profdata" \
             "$root/$file" "$root/frame" 2>/dev/null | awk '$1 ~ /\.(cpp|h)$/ {print $1, $8, $9}')
done
echo "coverage: $covered of $total lines of the frame and the gateways, summed over the nineteen MEX files"
