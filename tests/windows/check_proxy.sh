#!/usr/bin/env bash
# Checks kivtrace's KivControl.dll from its export and import tables
# (objdump -p): it exports the eighteen operations, KivTrace_Proxy and KivTrace_Status from
# its own code, and nChans, Status and Usemouse as forwarders to
# KivControl-real.<name>; it imports exactly the eighteen operations, by
# their own names, from KivControl-real.dll, and needs no other DLL but
# Windows' own.
# Usage: check_proxy.sh KivControl.dll
set -u
dll=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
operations="Anaout Check DO_Bit DO_Word Kiv_Clear Kiv_Init Pulse Reset_Status SetZero Set_Window ShiftOffset
            Use_Mouse get_Cursor_Pos get_Eye get_Level get_Noise get_Rawtrace set_Noise"
failed=0
fail() { echo "FAIL $dll: $1"; failed=$((failed + 1)); }
sorted() { tr ' \n' '\n\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }

table=$("$objdump" -p "$dll") || { echo "check_proxy: cannot read $dll" >&2; exit 2; }
exported=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^$/ { exit } on { print $NF }' <<<"$table" | sorted)
want=$(echo "$operations KivTrace_Proxy KivTrace_Status nChans Status Usemouse" | sorted)
[ "$exported" = "$want" ] || fail "exports '$exported', expected '$want'"
for variable in nChans Status Usemouse; do
  grep -q "Forwarder RVA -- KivControl-real\.$variable\$" <<<"$table" || fail "$variable is not forwarded to KivControl-real.$variable"
done
forwarders=$(grep -c 'Forwarder RVA' <<<"$table")
[ "$forwarders" -eq 3 ] || fail "$forwarders forwarders, expected 3"

imported=$(awk '/DLL Name: KivControl-real.dll/ { on = 1; next } on && /^$/ { exit } on && $1 ~ /^[0-9a-f]+$/ { print $NF }' <<<"$table" | sorted)
[ "$imported" = "$(echo "$operations" | sorted)" ] || fail "imports '$imported' from KivControl-real.dll"
for needed in $(sed -n 's/^\tDLL Name: //p' <<<"$table"); do
  case ${needed,,} in
    kivcontrol-real.dll | kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll) ;;
    *) fail "needs $needed" ;;
  esac
done
echo "kivtrace proxy tables: $([ $failed -eq 0 ] && echo passed || echo "$failed problems")"
[ $failed -eq 0 ]
