#!/usr/bin/env bash
# Makes what cmake/linux-baseline.cmake links the Linux MATLAB files with,
# so that they need no symbol version past cmake/linux-baseline.txt:
#   libstdc++-baseline.so    a stub of the system's libstdc++.so.6 (same
#                            SONAME) that defines only its symbols of
#                            versions within the limits: linked against it,
#                            a file needs of libstdc++.so.6 only what the
#                            oldest supported one has;
#   libkiv-glibc-baseline.a  for each function of libc.so.6 and libm.so.6
#                            whose default version is past the limit but
#                            which an older version has too, a member that
#                            defines the function, hidden, as a jump to that
#                            older version (the one a build on the oldest
#                            system gets); and cmake/linux-baseline.c, what
#                            the oldest glibc has no symbol for;
#   glibc-versions.h         the same binding for the file's own code, at
#                            compile time: a .symver for each of those
#                            functions, so that a library named earlier on
#                            the link line (-lm) cannot bind it first;
#   libstdc++.so             a linker script that the compiler's own
#                            -lstdc++ finds first: the stub; libstdc++.a,
#                            which supplies, into the file itself, whatever
#                            the stub lacks (std::to_chars, the C++11
#                            string); then libkiv-glibc-baseline.a, which so
#                            serves both the file's own code and what it
#                            takes from libstdc++.a. The linker takes an
#                            archive's member only for a symbol still
#                            missing.
# A file is only rewritten when it changes, and nothing is made again from
# the same inputs, so that a configure run again relinks nothing.
# Usage: linux-baseline.sh OUTDIR CC READELF AR LIMITS COMPAT_C LIBSTDCXX_SO LIBSTDCXX_A LIBC_SO LIBM_SO
set -euo pipefail
out=$1 cc=$2 readelf=$3 ar=$4 limits=$5 compat_c=$6 libstdcxx_so=$7 libstdcxx_a=$8 libc_so=$9 libm_so=${10}
mkdir -p "$out"
stamp="$* $(stat -c '%Y %s' "$0" "$limits" "$compat_c" "$libstdcxx_so" "$libstdcxx_a" "$libc_so" "$libm_so" | tr '\n' ' ')"
[ "$(cat "$out/inputs.txt" 2>/dev/null)" != "$stamp" ] || exit 0
work=$(mktemp -d "$out/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT

limit() { awk -v family="$1" '$1 == family { print $2 }' "$limits"; }
glibc=$(limit GLIBC) glibcxx=$(limit GLIBCXX) cxxabi=$(limit CXXABI)

# Whether a version (FAMILY_a.b.c) is within its family's limit.
# shellcheck disable=SC2016
within='
function within(version, limit,   v, l, n, m, i) {
  n = split(version, v, "."); m = split(limit, l, ".")
  for (i = 1; i <= (n > m ? n : m); i++) {
    if (v[i] + 0 < l[i] + 0) return 1
    if (v[i] + 0 > l[i] + 0) return 0
  }
  return 1
}
function allowed(name) {
  if (name ~ /^GLIBCXX_[0-9.]+$/) return within(substr(name, 9), glibcxx)
  if (name ~ /^CXXABI_[0-9.]+$/) return within(substr(name, 8), cxxabi)
  if (name ~ /^GLIBC_[0-9.]+$/) return within(substr(name, 7), glibc)
  return 0
}'

# The stub: each defined symbol of an allowed default version, of its kind
# and size, in a version node of that name.
"$readelf" --dyn-syms -W "$libstdcxx_so" | awk -v glibcxx="$glibcxx" -v cxxabi="$cxxabi" -v glibc="$glibc" \
  -v source="$work/stub.s" -v script="$work/stub.map" "$within"'
$7 != "UND" && $8 ~ /@@/ {
  name = $8; sub(/@@.*/, "", name); version = $8; sub(/.*@@/, "", version)
  if (!allowed(version) || name == version) next
  if ($4 == "FUNC")
    printf "\t.globl \"%s\"\n\t.type \"%s\", @function\n\"%s\":\n\tret\n", name, name, name > source
  else if ($4 == "OBJECT")
    printf "\t.globl \"%s\"\n\t.type \"%s\", @object\n\t.size \"%s\", %d\n\"%s\":\n\t.zero %d\n",
           name, name, name, $3, name, ($3 > 0 ? $3 : 1) > source
  else
    next
  if (!(version in symbols)) order[++versions] = version
  symbols[version] = symbols[version] "\t\t\"" name "\";\n"
}
END {
  for (i = 1; i <= versions; i++)
    printf "%s {\n\tglobal:\n%s};\n", order[i], symbols[order[i]] > script
}'
soname=$("$readelf" -d "$libstdcxx_so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
"$cc" -shared -nostdlib -o "$work/libstdc++-baseline.so" "$work/stub.s" \
  -Wl,-soname,"$soname" -Wl,--version-script="$work/stub.map"

# The functions glibc gave a version past the limit, each with its newest
# version within it.
mkdir "$work/glibc"
for library in "$libc_so" "$libm_so"; do
  "$readelf" --dyn-syms -W "$library"
done | awk -v glibcxx="$glibcxx" -v cxxabi="$cxxabi" -v glibc="$glibc" "$within"'
$7 != "UND" && ($4 == "FUNC" || $4 == "IFUNC") && $8 ~ /@GLIBC_[0-9.]+$/ {
  name = $8; sub(/@.*/, "", name); version = $8; sub(/.*@/, "", version)
  if ($8 ~ /@@/ && !allowed(version)) past[name] = 1
  if (allowed(version) && (!(name in old) || within(substr(old[name], 7), substr(version, 7)))) old[name] = version
}
END {
  for (name in past)
    if (name in old) print name, old[name]
}' | LC_ALL=C sort >"$work/glibc/bound.txt"
while read -r name version; do
  printf '\t.text\n\t.globl\t%s\n\t.hidden\t%s\n\t.type\t%s, @function\n%s:\n\tjmp\tkiv_baseline_%s@PLT\n' \
         "$name" "$name" "$name" "$name" "$name"
  printf '\t.size\t%s, .-%s\n\t.symver\tkiv_baseline_%s, %s@%s\n\t.section\t.note.GNU-stack,"",@progbits\n' \
         "$name" "$name" "$name" "$name" "$version"
done <"$work/glibc/bound.txt" | awk -v folder="$work/glibc" '
  /^\t\.text$/ { file = folder "/" ++members ".s" } { print > file }'
(cd "$work/glibc" && for source in *.s; do "$cc" -c "$source"; done)
"$cc" -O2 -fPIC -Wall -Wextra -Werror -c "$compat_c" -o "$work/glibc/linux-baseline.o"
"$ar" rcsD "$work/libkiv-glibc-baseline.a" "$work"/glibc/*.o
{
  echo "/* Made by cmake/linux-baseline.sh: each function of glibc whose default version"
  echo "   is past GLIBC_$glibc, called at its newest version within it. */"
  while read -r name version; do
    printf '__asm__(".symver %s, %s@%s");\n' "$name" "$name" "$version"
  done <"$work/glibc/bound.txt"
} >"$work/glibc-versions.h"
echo "INPUT($out/libstdc++-baseline.so $libstdcxx_a $out/libkiv-glibc-baseline.a)" >"$work/libstdc++.so"

for file in libstdc++-baseline.so libkiv-glibc-baseline.a glibc-versions.h libstdc++.so; do
  cmp -s "$work/$file" "$out/$file" || mv -f "$work/$file" "$out/$file"
done
echo "$stamp" >"$out/inputs.txt"
