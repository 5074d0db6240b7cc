#!/usr/bin/env bash
# Writes a .def of the simulated board's test interface (KivSim_*, as
# KivControl.dll exports it) imported from KivControl-real.dll: the test
# programs that run with kivtrace in place reach the board behind the
# proxy under that name, which the proxy does not re-export.
# Usage: real_imports.sh OBJDUMP KivControl.dll OUT.def
set -euo pipefail
objdump=$1 dll=$2 out=$3
{
  echo 'LIBRARY "KivControl-real.dll"'
  echo 'EXPORTS'
  "$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '$NF ~ /^KivSim_/ { print $NF }'
} >"$out.new"
grep -q KivSim_Reset "$out.new" || { echo "real_imports.sh: no KivSim_ exports in $dll" >&2; exit 1; }
mv "$out.new" "$out"
