# shellcheck shell=bash
# What each gateway imports from KivControl, by name: the operations it
# calls and the variables it reads. Sourced by check_deliverables.sh (the
# Linux files) and windows/check_pe.sh (the Windows files).
# shellcheck disable=SC2034  # used by the scripts that source this file
declare -A gateway_imports=(
  [kivinit]="Kiv_Init" [kivclose]="Kiv_Clear" [kivreset]="Reset_Status" [kivrun]="Check"
  [QMStat]="Status" [kivgettrace]="get_Rawtrace nChans" [kivgetlevel]="get_Level nChans"
  [kivgetposition]="Usemouse get_Cursor_Pos get_Eye" [kivgetcursorpos]="get_Cursor_Pos"
  [kivusemouse]="Use_Mouse" [kivoffset]="ShiftOffset" [kivzero]="SetZero"
  [kivsetwindow]="Set_Window" [kivsetnoise]="set_Noise" [kivgetnoise]="get_Noise"
  [kivword]="DO_Word" [kivbit]="DO_Bit" [kivpulse]="Pulse" [kivanalogout]="Anaout"
)
