# shellcheck shell=bash
# progress LABEL COMMAND...: runs COMMAND in the foreground and, while it
# runs, prints "LABEL, N s" every KIV_PROGRESS_SECONDS (default 7), so
# that a long step is never silent for long: two silent steps in a row,
# each ending just before its first line, leave 14 s without one. Returns
# COMMAND's exit status. The lines go to the stderr the script had when
# it sourced this file, so redirecting the call (progress ... >log 2>&1)
# redirects only COMMAND's output.
exec {KIV_PROGRESS_FD}>&2
progress() {
  local label=$1
  shift
  local every=${KIV_PROGRESS_SECONDS:-7} parent=$BASHPID start=$SECONDS
  # The ticker also stops by itself when this shell is gone.
  (
    while sleep "$every" && kill -0 "$parent" 2>/dev/null; do
      echo "$label, $((SECONDS - start)) s" >&"$KIV_PROGRESS_FD"
    done
  ) &
  local ticker=$! status=0
  "$@" || status=$?
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  return $status
}
