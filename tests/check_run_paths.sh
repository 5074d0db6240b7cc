#!/usr/bin/env bash
# Checks the run path (RUNPATH or RPATH) of every ELF file under each
# FOLDER: each entry is $ORIGIN or a folder under it, so that a file finds
# what it needs relative to itself wherever it lies, and never in a folder
# of the machine it was built on; and no entry is empty, which the loader
# reads as the current folder. Prints one FAIL line per file at fault.
# Usage: check_run_paths.sh FOLDER...
set -u
problems=0
checked=0
for folder in "$@"; do
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
    checked=$((checked + 1))
    path=$(readelf -d "$file" 2>/dev/null | sed -n 's/.*Library r\(un\)\{0,1\}path: \[\(.*\)\]$/\2/p')
    [ -n "$path" ] || continue
    bad=""
    [[ $path == :* || $path == *: || $path == *::* ]] && bad+="an empty entry; "
    IFS=: read -ra entries <<<"$path"
    for entry in "${entries[@]}"; do
      # shellcheck disable=SC2016  # $ORIGIN is the loader's, matched as it stands
      [[ -z $entry || $entry == '$ORIGIN' || $entry == '$ORIGIN/'* ]] || bad+="$entry; "
    done
    if [ -n "$bad" ]; then
      echo "FAIL $file: run path '$path' has ${bad%; } (entries must be \$ORIGIN or under it)"
      problems=$((problems + 1))
    fi
  done < <(find "$folder" -name CMakeFiles -prune -o -type f -print0)
done
echo "run paths: $checked ELF files, $problems at fault"
[ $checked -gt 0 ] && [ $problems -eq 0 ]
