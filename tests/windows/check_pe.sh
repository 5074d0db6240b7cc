#!/usr/bin/env bash
# Checks the Windows files as the loader sees them, from their export and
# import tables (objdump -p). Each .mexw64 exports mexFunction alone; it
# imports by name from KivControl.dll exactly the operations and variables
# its gateway uses, and from libmx.dll and libmex.dll only functions that
# host/libmx.def and host/libmex.def list; and it needs no DLL but those
# three and Windows' own, so no MinGW runtime DLL. KivControl.dll beside
# them must export every name the gateways import and need only Windows'
# DLLs. With HOST_DIR, the stand-in libmx.dll and libmex.dll must export
# every name of their .def file, undecorated. Every PE file of the folder
# keeps the form MEX files that MATLAB's own mex builds load with: a 64-bit
# DLL (PE32+), of the console subsystem, with the DLL characteristics
# HIGH_ENTROPY_VA, DYNAMIC_BASE and NX_COMPAT and no other, and Windows'
# own msvcrt.dll as its C runtime.
# Usage: check_pe.sh MATLAB_DIR [HOST_DIR]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=SCRIPTDIR/../gateway_imports.sh
source "$here/../gateway_imports.sh"
matlab_dir=$1
host_dir=${2:-}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
command -v "$objdump" >/dev/null || { echo "check_pe: $objdump not found" >&2; exit 2; }

passed=0
failed=0
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }

# Windows' own DLLs: the kernel and the C runtime (msvcrt, or the UCRT and
# its api-ms-win-* forwarders).
is_windows_dll() {
  local name=${1,,}
  [[ $name == kernel32.dll || $name == msvcrt.dll || $name == ucrtbase.dll || $name == api-ms-win-*.dll ]]
}

# The names a .def file lists under EXPORTS.
def_names() {
  sed 's/;.*//' "$1" | awk '/^[ \t]*EXPORTS/ { on = 1; next } on && NF { print $1 }' | sorted
}

# Exported names, one per line.
exported_names() {
  "$objdump" -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                           on && /^$/ { exit }
                           on { print $NF }'
}

# Entries of the export address table, named or not.
export_count() {
  "$objdump" -p "$1" | awk '/^Export Address Table -- / { on = 1; next }
                           on && /^$/ { exit }
                           on { n++ } END { print n + 0 }'
}

# Imports as "DLL<TAB>name" lines, and "DLL<TAB>" for each imported DLL.
# An import by ordinal shows as "<none>" in the name's place.
imports() {
  "$objdump" -p "$1" | awk -F'\t' '/^\tDLL Name: / { dll = substr($2, 11); print dll "\t"; next }
                                  dll != "" && /^$/ { dll = ""; next }
                                  dll != "" && $2 ~ /^[0-9a-f]+$/ { split($3, f, " "); print dll "\t" f[2] }'
}

imported_dlls() { imports "$1" | awk -F'\t' '$2 == "" { print $1 }' | sorted; }
imported_from() { imports "$1" | awk -F'\t' -v dll="$2" 'tolower($1) == tolower(dll) && $2 != "" { print $2 }' | sorted; }

# Every name of `wanted` is in `have` (both space-separated).
missing_names() {
  local name missing=""
  for name in $1; do
    [[ " $2 " == *" $name "* ]] || missing+="$name "
  done
  echo "$missing"
}

mx_names=$(def_names "$here/../../host/libmx.def")
mex_names=$(def_names "$here/../../host/libmex.def")
if [ -z "$mx_names" ] || [ -z "$mex_names" ]; then
  echo "check_pe: no names in host/libmx.def or host/libmex.def" >&2
  exit 2
fi

# A MEX file exports mexFunction and nothing else.
exports_mexfunction_alone() {  # file
  local exported count
  exported=$(exported_names "$1" | sorted)
  count=$(export_count "$1")
  [ "$exported" = "mexFunction " ] && [ "$count" -eq 1 ] && return 0
  fail "$1" "exports '$exported' ($count entries), not mexFunction alone"
  return 1
}

# A MEX file imports from libmx.dll and libmex.dll only names their .def
# files list.
imports_listed_host_names() {  # file
  local extra problems=0
  extra=$(missing_names "$(imported_from "$1" libmx.dll)" "$mx_names")
  [ -z "$extra" ] || { fail "$1" "imports '$extra' from libmx.dll, which libmx.def does not list"; problems=1; }
  extra=$(missing_names "$(imported_from "$1" libmex.dll)" "$mex_names")
  [ -z "$extra" ] || { fail "$1" "imports '$extra' from libmex.dll, which libmex.def does not list"; problems=1; }
  return $problems
}

check_gateway() {  # file gateway
  local file=$1 name=$2 problems=0
  [ -f "$file" ] || { fail "$file" "missing"; return; }

  exports_mexfunction_alone "$file" || problems=1

  local dlls dll
  dlls=$(imported_dlls "$file")
  for dll in KivControl.dll libmx.dll libmex.dll; do
    [[ " $dlls" == *" $dll "* ]] || { fail "$file" "does not import $dll (imports: $dlls)"; problems=1; }
  done
  for dll in $dlls; do
    case $dll in KivControl.dll | libmx.dll | libmex.dll) continue ;; esac
    is_windows_dll "$dll" || { fail "$file" "needs $dll, which is neither ours nor Windows' own"; problems=1; }
  done

  local imported expected
  imported=$(imported_from "$file" KivControl.dll)
  expected=$(echo "${gateway_imports[$name]}" | sorted)
  [ "$imported" = "$expected" ] \
    || { fail "$file" "imports '$imported' from KivControl.dll, expected '$expected'"; problems=1; }

  imports_listed_host_names "$file" || problems=1

  [ $problems -eq 0 ] && passed=$((passed + 1))
}

# A DLL that exports at least `names` and needs no DLL but Windows' own
# and those of `allowed`.
check_library() {  # file names allowed
  local file=$1 names=$2 allowed=${3:-} problems=0
  [ -f "$file" ] || { fail "$file" "missing"; return; }
  local missing
  missing=$(missing_names "$names" "$(exported_names "$file" | sorted)")
  [ -z "$missing" ] || { fail "$file" "does not export '$missing'"; problems=1; }
  local dll
  for dll in $(imported_dlls "$file"); do
    [[ " $allowed " == *" $dll "* ]] && continue
    is_windows_dll "$dll" || { fail "$file" "needs $dll, which is not Windows' own"; problems=1; }
  done
  [ $problems -eq 0 ] && passed=$((passed + 1))
}

for name in "${!gateway_imports[@]}"; do
  check_gateway "$matlab_dir/$name.mexw64" "$name"
done
check_library "$matlab_dir/KivControl.dll" "$(echo "${gateway_imports[@]}" | sorted)"

# kivsim exports mexFunction alone, imports nothing from KivControl.dll (it
# binds KivSim_* by name at run time), and from libmx.dll and libmex.dll
# only what their .def files list.
check_kivsim() {  # file
  local file=$1 problems=0
  [ -f "$file" ] || { fail "$file" "missing"; return; }
  exports_mexfunction_alone "$file" || problems=1
  local dll
  for dll in $(imported_dlls "$file"); do
    [[ $dll == libmx.dll || $dll == libmex.dll ]] && continue
    is_windows_dll "$dll" || { fail "$file" "needs $dll at load time"; problems=1; }
  done
  imports_listed_host_names "$file" || problems=1
  [ $problems -eq 0 ] && passed=$((passed + 1))
}
check_kivsim "$matlab_dir/kivsim.mexw64"
check_kivsim "$matlab_dir/private/kivtrace_read.mexw64"  # kivtrace's reader of logs, held to the same
# The header fields and the C runtime of each PE file of the folder.
check_form() {  # file
  local file=$1 header characteristics problems=0 dlls
  header=$("$objdump" -p "$file")
  grep -Eq '^Magic[[:space:]]+020b' <<<"$header" || { fail "$file" "is no PE32+ file"; problems=1; }
  characteristics=$(sed -n 's/^Characteristics[[:space:]]*\(0x[0-9a-f]*\).*/\1/p' <<<"$header")
  (( ${characteristics:-0} & 0x2000 )) || { fail "$file" "is no DLL"; problems=1; }
  grep -Eq '^Subsystem[[:space:]]+00000003' <<<"$header" ||
    { fail "$file" "has subsystem '$(grep '^Subsystem' <<<"$header" | tr -s ' \t' ' ')', not 3 (Windows CUI)"; problems=1; }
  grep -Eq '^DllCharacteristics[[:space:]]+00000160$' <<<"$header" ||
    { fail "$file" "has '$(grep '^DllCharacteristics' <<<"$header" | tr -s ' \t' ' ')', not 0x160 (HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT)"; problems=1; }
  dlls=$(imported_dlls "$file")
  [[ " ${dlls,,}" == *" msvcrt.dll "* ]] || { fail "$file" "does not take its C runtime from msvcrt.dll (imports: $dlls)"; problems=1; }
  [[ ${dlls,,} != *ucrtbase.dll* && ${dlls,,} != *api-ms-win-crt-* && ${dlls,,} != *vcruntime* ]] ||
    { fail "$file" "takes a C runtime other than msvcrt.dll (imports: $dlls)"; problems=1; }
  [ $problems -eq 0 ] && passed=$((passed + 1))
}
pe_files=0
while IFS= read -r -d '' file; do
  [[ $(head -c 2 "$file") == MZ ]] || continue
  pe_files=$((pe_files + 1))
  check_form "$file"
done < <(find "$matlab_dir" -type f -print0 | sort -z)
[ $pe_files -gt "${#gateway_imports[@]}" ] || fail "$matlab_dir" "holds only $pe_files PE files"

if [ -n "$host_dir" ]; then
  check_library "$host_dir/libmx.dll" "$mx_names"
  check_library "$host_dir/libmex.dll" "$mex_names" libmx.dll
fi

echo "pe tables: $passed passed, $failed failed"
[ $failed -eq 0 ]
