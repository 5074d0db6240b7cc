#!/usr/bin/env bash
# Checks the log of a process that has ended normally: cut to its length
# (no zero bytes), every part closed, the last line saying so.
# Usage: check_closed.sh LOG
set -u
log=$1
[ -s "$log" ] || { echo "FAIL $log: missing or empty"; exit 1; }
[ "$(tr -d '\0' <"$log" | wc -c)" -eq "$(wc -c <"$log")" ] || { echo "FAIL $log: holds zero bytes"; exit 1; }
parts=$(grep -c '^# kivtrace log, format 2$' "$log")
closed=$(grep -c '^# closed after [0-9]* calls$' "$log")
[ "$parts" -eq "$closed" ] || { echo "FAIL $log: $parts parts, $closed closed"; exit 1; }
tail -n 1 "$log" | grep -q '^# closed after [0-9]* calls$' || { echo "FAIL $log: the last line is not the closing one"; exit 1; }
echo "$log: complete, $parts parts"
