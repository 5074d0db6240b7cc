#!/usr/bin/env bash
# Counts, with callgrind, the instructions the kivtrace proxy adds to each
# operation: CALLS and 2 x CALLS calls of it through the proxy (logging)
# and to the simulated board directly, collected only inside the driver's
# counted_calls(); what the doubled run adds, over CALLS, leaves out
# whatever happens once. Added = through the proxy - directly. The counts
# are the same on any machine under any load.
# Usage: proxy_instructions.sh BUILD_DIR [CALLS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
calls=${2:-10000}
driver=$build/bench/kiv_bench_proxy_count
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
bash "$here/../tests/trace/make_folder.sh" "$build/matlab" "$build/matlab/trace/libKivControl.so" "$out/folder" >/dev/null

count_one() {  # through operation calls outfile
  KIVTRACE_LOG="$4.log" valgrind --tool=callgrind --collect-atstart=no --toggle-collect=counted_calls \
    --callgrind-out-file="$4" "$driver" "$folder" "$1" "$2" "$3" >"$4.out" 2>&1 || { cat "$4.out" >&2; return 1; }
  rm -f "$4.log" "$4.log.blocks"
}
export -f count_one
export driver
export folder=$out/folder

mapfile -t operations < <("$driver" --list)
jobs=()
for name in "${operations[@]}"; do
  for through in proxy direct; do
    [ "$name" != memcpy ] || [ "$through" = direct ] || continue
    for n in "$calls" $((2 * calls)); do
      jobs+=("$through" "$name" "$n" "$out/$through.$name.$n")
    done
  done
done
printf '%s\0' "${jobs[@]}" | xargs -0 -n 4 -P "$(nproc)" bash -c 'count_one "$@"' _

per_call() {  # PREFIX
  awk -v calls="$calls" '/^summary:/ { s[FILENAME] = $2 }
    END { printf "%.0f", (s[ARGV[2]] - s[ARGV[1]]) / calls }' "$1.$calls" "$1.$((2 * calls))"
}

echo "Instructions per call, through kivtrace (logging) and to the simulated board directly" \
     "(callgrind, runs of $calls and $((2 * calls)) calls)"
echo
echo "| operation | directly | through the proxy | added |"
echo "|---|---:|---:|---:|"
for name in "${operations[@]}"; do
  [ "$name" != memcpy ] || continue
  d=$(per_call "$out/direct.$name")
  p=$(per_call "$out/proxy.$name")
  echo "| $name | $d | $p | $((p - d)) |"
done
m=$(per_call "$out/direct.memcpy")
echo
echo "A memcpy of one 6-channel block (48 KB): $m instructions"
