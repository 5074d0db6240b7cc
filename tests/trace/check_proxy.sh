#!/usr/bin/env bash
# Checks kivtrace's libKivControl.so as the loader sees it: soname
# libKivControl.so, so the gateways take it for KivControl; it exports
# the eighteen operations, KivTrace_Proxy and KivTrace_Status and defines none of nChans,
# Status and Usemouse (the loader finds those in the real library); it
# needs libKivControl-real.so, found beside it ($ORIGIN), and binds at load.
# Usage: check_proxy.sh libKivControl.so
set -u
lib=$1
failed=0
fail() { echo "FAIL $lib: $1"; failed=$((failed + 1)); }
sorted() { tr ' \n' '\n\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }

operations="Anaout Check DO_Bit DO_Word Kiv_Clear Kiv_Init Pulse Reset_Status SetZero Set_Window ShiftOffset
            Use_Mouse get_Cursor_Pos get_Eye get_Level get_Noise get_Rawtrace set_Noise"
dynamic=$(readelf -d "$lib") || { echo "check_proxy: cannot read $lib" >&2; exit 2; }
grep -q 'Library soname: \[libKivControl.so\]' <<<"$dynamic" || fail "soname is not libKivControl.so"
grep -q 'Shared library: \[libKivControl-real.so\]' <<<"$dynamic" || fail "does not need libKivControl-real.so"
grep -q 'RUNPATH.*\[\$ORIGIN\]' <<<"$dynamic" || fail "has no RUNPATH \$ORIGIN"
grep -q 'FLAGS.*NOW' <<<"$dynamic" || fail "does not bind at load (-z now)"
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sorted)
want=$(echo "$operations KivTrace_Proxy KivTrace_Status" | sorted)
[ "$exported" = "$want" ] || fail "exports '$exported', expected '$want'"
undefined=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sorted)
for variable in nChans Status Usemouse; do
  [[ " $undefined" != *" $variable "* ]] || fail "refers to $variable itself"
done
echo "kivtrace proxy: $([ $failed -eq 0 ] && echo passed || echo "$failed problems")"
[ $failed -eq 0 ]
