#!/usr/bin/env bash
# kivcheck on crafted files: the time and the memory that kivcheck(file)
# takes on each of the files that tests/octave/kiv_crafted_file.m writes
# (a 400 MB ELF file, 200,000 unterminated symbol names, 100,000 PE
# exports, tables outside every section or segment), and on the simulated
# board's fixture. The files are written, sparse, into a temporary folder
# and removed after.
#   bash bench/kivcheck.sh [KIVCHECK FOLDER]
# The folder holds kivcheck.m and its private/ (default build/octave, so
# build first). Goal: each verdict within 2 s and 64 MB beyond Octave's own.
set -euo pipefail
cd "$(dirname "$0")/.."
tools=$(realpath "${1:-build/octave}")
[ -f "$tools/kivcheck.m" ] || { echo "bench/kivcheck.sh: no kivcheck.m in $tools (build first)" >&2; exit 1; }
work=$(mktemp -d)
trap '[ -n "${KIV_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT
# kivcheck alone on the path: copied, so the MEX files beside it are not checked.
mkdir "$work/tools" "$work/files"
cp -r "$tools/kivcheck.m" "$tools/private" "$work/tools/"
fixture=tests/kivcheck/kivcontrol_fixture.c
gcc -shared -fPIC -o "$work/files/small.so" "$fixture"
cp "$work/files/small.so" "$work/small.so"
x86_64-w64-mingw32-gcc -shared -s -o "$work/KivControl.dll" "$fixture"
printf 'extern int Kiv_Init(void);\nint mexFunction(void) { return Kiv_Init(); }\n' >"$work/kivinit.c"
x86_64-w64-mingw32-gcc -shared -s -o "$work/kivinit.mexw64" "$work/kivinit.c" -L"$work" -l:KivControl.dll
octave-cli --no-gui --norc --no-history --quiet --eval "
  addpath('$PWD/tests/octave');
  f = '$work/files';
  kiv_crafted_file ('huge-elf', [f '/small.so'], [f '/huge.so']);
  kiv_crafted_file ('unterminated', [f '/small.so'], [f '/unterminated.so']);
  kiv_crafted_file ('unmapped-strtab', [f '/small.so'], [f '/unmapped.so']);
  kiv_crafted_file ('pe-exports', '$work/KivControl.dll', [f '/exports.dll']);
  kiv_crafted_file ('pe-imports', '$work/KivControl.dll', [f '/imports.dll']);
  kiv_crafted_file ('pe-unmapped', '$work/kivinit.mexw64', [f '/unmapped.mexw64']);"
echo "kivcheck of $tools on $(octave-cli --version | head -1); $(lscpu | sed -n 's/^Model name: *//p' | head -1)"
echo
echo "| file | size (MB) | time (s) | memory (MB) | verdict |"
echo "|---|---:|---:|---:|---|"
for file in "$work"/files/*; do
  octave-cli --no-gui --norc --no-history --quiet --eval \
    "addpath('$PWD/bench/octave', '$PWD/tests/octave'); kiv_bench_kivcheck('$work/tools', '$file', '$work/small.so')"
done
