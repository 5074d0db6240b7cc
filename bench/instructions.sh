#!/usr/bin/env bash
# Counts, with callgrind, the instructions each gateway executes of its own
# per call in the stand-in host, and those of its ideal: collection runs
# only inside mexFunction and stops inside every function of the host
# (frame/matlab_api.h) and of the library (frame/kivcontrol.h), so what is
# left is the MEX file's own code, with what it calls of the C and C++
# runtimes (kivsetwindow's operator new and delete). Counts are the same on
# any machine under any load. Each file runs CALLS and 2 x CALLS calls; the
# difference, over CALLS, leaves out whatever happens once.
# Usage: instructions.sh BUILD_DIR [CALLS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
calls=${2:-10000}
driver=$build/bench/kiv_bench_calls

host_functions=$(grep -oE '\bm(x|ex)[A-Z][A-Za-z0-9_]*\(' "$here/../frame/matlab_api.h" | tr -d '(' | sort -u)
library_functions=$(grep -E '^KIVCONTROL_API [^;]*\(' "$here/../frame/kivcontrol.h" |
                    sed -E 's/^[^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/' | sort -u)
if [ "$(echo "$host_functions" | wc -l)" -ne 8 ] || [ "$(echo "$library_functions" | wc -l)" -ne 18 ]; then
  echo "instructions.sh: expected 8 host and 18 library functions in the headers" >&2
  exit 1
fi
# Names only, no spaces: the list splits on blanks where it is used.
toggles="--toggle-collect=mexFunction"
for f in $host_functions $library_functions; do
  toggles+=" --toggle-collect=$f"
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One callgrind run per MEX file and call, as many at once as there are cores.
count_one() {  # label mexfile outfile calls
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --collect-atstart=no $toggles --callgrind-out-file="$3" \
    "$driver" "$2" "$1" "$4" >"$3.log" 2>&1 || { cat "$3.log" >&2; return 1; }
}
export -f count_one
export driver toggles

mapfile -t list < <("$driver" --list)
jobs=()
for i in "${!list[@]}"; do
  read -r label gateway <<<"${list[$i]}"
  for n in "$calls" $((2 * calls)); do
    jobs+=("$label" "$build/matlab/$gateway.mexa64" "$out/g$i.$n" "$n")
    jobs+=("$label" "$build/bench/matlab/ideal_$gateway.mexa64" "$out/i$i.$n" "$n")
  done
done
printf '%s\0' "${jobs[@]}" |
  xargs -0 -n 4 -P "$(nproc)" bash -c 'count_one "$@"' _

per_call() {  # PREFIX: what the run of 2 x CALLS adds to that of CALLS, per call
  awk -v calls="$calls" '/^summary:/ { s[FILENAME] = $2 }
    END { printf "%.0f", (s[ARGV[2]] - s[ARGV[1]]) / calls }' "$1.$calls" "$1.$((2 * calls))"
}

echo "Instructions per call in the stand-in host (callgrind, runs of $calls and $((2 * calls)) calls;" \
     "the host's and the library's functions left out)"
echo
echo "| call | gateway | ideal | the frame's share |"
echo "|---|---:|---:|---:|"
for i in "${!list[@]}"; do
  read -r label gateway <<<"${list[$i]}"
  g=$(per_call "$out/g$i")
  d=$(per_call "$out/i$i")
  echo "| $label | $g | $d | $(awk -v g="$g" -v d="$d" 'BEGIN { printf "%.0f", g - d }') |"
done
