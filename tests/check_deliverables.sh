#!/usr/bin/env bash
# Checks every built MEX file as a loader sees it: it exports mexFunction
# alone, needs KivControl (and, in the MATLAB flavour, libmx and libmex) by
# name, finds them beside itself, and imports from KivControl exactly the
# operations and variables its gateway uses. Every file, the simulated board
# too, is linked for immediate binding (BIND_NOW). Every ELF file of the
# folders has a run path of $ORIGIN alone (check_run_paths.sh), and every
# one of the MATLAB folder imports of libmx and libmex only names that
# host/libmx.def and host/libmex.def list: those that MATLAB's own mex
# writes into MEX files of this API. With --baseline, every ELF file of the
# MATLAB folder needs no symbol version past cmake/linux-baseline.txt.
# Usage: check_deliverables.sh [--baseline] MATLAB_DIR [OCTAVE_DIR]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
baseline=0
if [ "${1:-}" = --baseline ]; then
  baseline=1
  shift
fi
matlab_dir=$1
octave_dir=${2:-}

# shellcheck source=SCRIPTDIR/gateway_imports.sh
source "$here/gateway_imports.sh"

passed=0
failed=0
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }

# -z now shows as BIND_NOW in FLAGS or NOW in FLAGS_1.
bound_at_load() { readelf -d "$1" | grep -Eq '\(FLAGS\)[[:space:]].*BIND_NOW|\(FLAGS_1\)[[:space:]].*Flags:.* NOW( |$)'; }

library_exports=$(nm -D --defined-only "$matlab_dir/libKivControl.so" | awk '{print $3}' | sort -u)
[ "$(readelf -d "$matlab_dir/libKivControl.so" | grep -o 'Library soname: \[[^]]*\]')" = "Library soname: [libKivControl.so]" ] \
  || fail libKivControl.so "SONAME is not libKivControl.so"
bound_at_load "$matlab_dir/libKivControl.so" || fail libKivControl.so "not linked for immediate binding (-z now)"

check() {  # file gateway flavour
  local file=$1 name=$2 flavour=$3 problems=0
  [ -f "$file" ] || { fail "$file" "missing"; return; }
  local exported
  exported=$(nm -D --defined-only "$file" | awk '{print $3}' | sort -u | tr '\n' ' ')
  [ "$exported" = "mexFunction " ] || { fail "$file" "exports '$exported'"; problems=1; }
  local needed
  needed=$(readelf -d "$file" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort -u | tr '\n' ' ')
  local want="libKivControl.so"
  [ "$flavour" = matlab ] && want="libKivControl.so libmex.so libmx.so"
  for lib in $want; do
    [[ " $needed" == *" $lib "* ]] || { fail "$file" "does not need $lib (needs: $needed)"; problems=1; }
  done
  if [ "$flavour" = octave ]; then
    [[ "$needed" != *libmx* && "$needed" != *libmex* ]] || { fail "$file" "needs MATLAB's libraries"; problems=1; }
  fi
  readelf -d "$file" | grep -q 'RUNPATH.*\[\$ORIGIN\]' || { fail "$file" "has no RUNPATH \$ORIGIN"; problems=1; }
  bound_at_load "$file" || { fail "$file" "not linked for immediate binding (-z now)"; problems=1; }
  local imported
  imported=$(comm -12 <(nm -D --undefined-only "$file" | awk '{print $2}' | sed 's/@.*//' | sort -u) \
                      <(echo "$library_exports") | tr '\n' ' ')
  local expected
  expected=$(echo "${gateway_imports[$name]}" | sorted)
  [ "$(echo "$imported" | sorted)" = "$expected" ] \
    || { fail "$file" "imports '$imported' from KivControl, expected '$expected'"; problems=1; }
  [ $problems -eq 0 ] && passed=$((passed + 1))
}

suffix=.mexa64
for name in "${!gateway_imports[@]}"; do
  check "$matlab_dir/$name$suffix" "$name" matlab
  [ -n "$octave_dir" ] && check "$octave_dir/$name.mex" "$name" octave
done
# kivsim is no gateway: it exports mexFunction alone and is bound at load
# like them, but needs no KivControl and imports nothing from it; it binds
# KivSim_* by name at run time.
check_kivsim() {  # file flavour
  local file=$1 flavour=$2 problems=0
  [ -f "$file" ] || { fail "$file" "missing"; return; }
  local exported needed undefined
  exported=$(nm -D --defined-only "$file" | awk '{print $3}' | sort -u | tr '\n' ' ')
  [ "$exported" = "mexFunction " ] || { fail "$file" "exports '$exported'"; problems=1; }
  needed=$(readelf -d "$file" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort -u | tr '\n' ' ')
  [[ "$needed" != *KivControl* ]] || { fail "$file" "needs KivControl at load time (needs: $needed)"; problems=1; }
  bound_at_load "$file" || { fail "$file" "not linked for immediate binding (-z now)"; problems=1; }
  if [ "$flavour" = matlab ]; then
    [[ " $needed" == *" libmx.so "* && " $needed" == *" libmex.so "* ]] \
      || { fail "$file" "does not need libmx.so and libmex.so (needs: $needed)"; problems=1; }
  fi
  undefined=$(comm -12 <(nm -D --undefined-only "$file" | awk '{print $2}' | sed 's/@.*//' | sort -u) \
                       <(echo "$library_exports") | tr '\n' ' ')
  [ -z "$undefined" ] || { fail "$file" "imports '$undefined' from KivControl"; problems=1; }
  [ $problems -eq 0 ] && passed=$((passed + 1))
}
check_kivsim "$matlab_dir/kivsim$suffix" matlab
[ -n "$octave_dir" ] && check_kivsim "$octave_dir/kivsim.mex" octave
# kivtrace's reader of logs, in private/, is held to the same.
check_kivsim "$matlab_dir/private/kivtrace_read$suffix" matlab
[ -n "$octave_dir" ] && check_kivsim "$octave_dir/private/kivtrace_read.mex" octave

# The ELF files under a folder, NUL-separated.
elf_files() {  # folder
  local file
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] && printf '%s\0' "$file"
  done < <(find "$1" -type f -print0 | sort -z)
}

# Only the libmx and libmex names that the .def files list.
def_names() { sed 's/;.*//' "$1" | awk '/^[ \t]*EXPORTS/ { on = 1; next } on && NF { print $1 }'; }
host_names=$(cat <(def_names "$here/../host/libmx.def") <(def_names "$here/../host/libmex.def") | sort -u)
[ -n "$host_names" ] || fail host/libmx.def "lists no names"
check_host_names() {  # file
  local extra
  extra=$(nm -D --undefined-only "$1" | awk '{print $2}' | sed 's/@.*//' | grep -E '^me?x[A-Z]' | sort -u |
          comm -23 - <(echo "$host_names") | tr '\n' ' ')
  [ -z "$extra" ] && return 0
  fail "$1" "imports ${extra% } from libmx or libmex, which MATLAB's mex does not write (host/libmx.def, host/libmex.def)"
  return 1
}

# The newest version of each family that a file may need.
declare -A limits=()
while read -r family version; do
  [[ -z $family || $family == \#* ]] || limits[$family]=$version
done <"$here/../cmake/linux-baseline.txt"
# Whether version a.b.c is past limit x.y.z.
past() { [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$1" ]; }
check_baseline() {  # file
  local file=$1 problems=0 need family version symbols
  for need in $(readelf -V -W "$file" | sed -n 's/^ *0x[0-9a-f]*: *Name: \([^ ]*\) .*/\1/p' | sort -u); do
    family=${need%_*} version=${need##*_}
    [ -n "${limits[$family]:-}" ] || continue
    if [[ ! $version =~ ^[0-9]+(\.[0-9]+)*$ ]] || past "$version" "${limits[$family]}"; then
      symbols=$(objdump -T "$file" | awk -v need="($need)" 'index($0, need) { print $NF }' | head -n 5 | tr '\n' ' ')
      fail "$file" "needs $need, past ${family}_${limits[$family]} (${symbols% })"
      problems=1
    fi
  done
  return $problems
}

files=0
while IFS= read -r -d '' file; do
  files=$((files + 1))
  problems=0
  check_host_names "$file" || problems=1
  if [ $baseline -eq 1 ]; then
    check_baseline "$file" || problems=1
  fi
  [ $problems -eq 0 ] && passed=$((passed + 1))
done < <(elf_files "$matlab_dir")
[ $files -gt "${#gateway_imports[@]}" ] || fail "$matlab_dir" "holds only $files ELF files"

if bash "$here/check_run_paths.sh" "$matlab_dir" ${octave_dir:+"$octave_dir"}; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi

echo "deliverables: $passed passed, $failed failed"
[ $failed -eq 0 ]
