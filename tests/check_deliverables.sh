#!/usr/bin/env bash
# Checks every built MEX file as a loader sees it: it exports mexFunction
# alone, needs KivControl (and, in the MATLAB flavour, libmx and libmex) by
# name, finds them beside itself, and imports from KivControl exactly the
# operations and variables its gateway uses. Every file, the simulated board
# too, is linked for immediate binding (BIND_NOW).
# Usage: check_deliverables.sh MATLAB_DIR [OCTAVE_DIR]
set -u
matlab_dir=$1
octave_dir=${2:-}

# shellcheck source=SCRIPTDIR/gateway_imports.sh
source "$(dirname "${BASH_SOURCE[0]}")/gateway_imports.sh"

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
# kivsim is no gateway: it exports mexFunction alone, but needs no
# KivControl and imports nothing from it; it binds KivSim_* by name at run time.
check_kivsim() {  # file flavour
  local file=$1 flavour=$2 problems=0
  [ -f "$file" ] || { fail "$file" "missing"; return; }
  local exported needed undefined
  exported=$(nm -D --defined-only "$file" | awk '{print $3}' | sort -u | tr '\n' ' ')
  [ "$exported" = "mexFunction " ] || { fail "$file" "exports '$exported'"; problems=1; }
  needed=$(readelf -d "$file" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort -u | tr '\n' ' ')
  [[ "$needed" != *KivControl* ]] || { fail "$file" "needs KivControl at load time (needs: $needed)"; problems=1; }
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

echo "deliverables: $passed passed, $failed failed"
[ $failed -eq 0 ]
