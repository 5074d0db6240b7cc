# shellcheck shell=bash
# The bookkeeping of a script that runs several checks and goes on past a
# failed one. record WHAT CODE notes the check WHAT as passed (CODE 0) or
# FAILED (any other CODE) and, when it failed, sets status to 1;
# print_results TITLE prints "== TITLE" and one line per check recorded.
# The script ends with exit $status.
results=()
status=0
# status is for the sourcing script, which exits with it.
# shellcheck disable=SC2034
record() {  # what, exit code
  if [ "$2" -eq 0 ]; then
    results+=("passed  $1")
  else
    results+=("FAILED  $1")
    status=1
  fi
}
print_results() {  # title
  echo
  echo "== $1"
  printf '  %s\n' "${results[@]}"
}
