#!/usr/bin/env bash
# Sets up, builds, and runs every test suite:
#   - the Linux build through CTest: the conversions, the MATLAB-ABI
#     gateways in the stand-in host, the built files' exports and imports,
#     and the Octave gateways in octave-cli;
#   - the build matrix (scripts/test-builds.sh): the deliverables with
#     GCC, Clang and MinGW-w64 in the other build types, and the CTest
#     suites again on a Clang Release build;
#   - the Windows build: its export and import tables, and its tests
#     under Wine;
#   - the release (scripts/release.sh): each bundle unpacked and checked,
#     its MEX files run in Octave, the stand-in host and under Wine, and
#     the Octave package installed, tested and uninstalled;
#   - the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#     and a minute of fuzzing the gateways from the seed corpus;
#   - the Octave tests under valgrind memcheck.
# Prints one line per suite and a closing "N passed, N failed" line.
#
# Warnings in our own code fail every build it makes (KIV_WERROR).
#
# bash scripts/test.sh --quick [CTEST OPTIONS]: the Linux build and its
# CTest suites but the slow ones, in seconds once built; the options go to
# ctest, for example --quick -L octave for one group (labels: unit, host,
# exports, octave, slow; see tests/CMakeLists.txt).
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
export KIV_WERROR=ON
# shellcheck source=SCRIPTDIR/progress.sh
source scripts/progress.sh

if [ "${1:-}" = "--quick" ]; then
  shift
  # The build's output only when it fails.
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  bash scripts/build.sh >"$log" 2>&1 || { cat "$log"; echo "test.sh --quick: the build failed"; exit 1; }
  ctest --test-dir build --output-on-failure --parallel "$(nproc)" --label-exclude slow "$@"
  exit
fi

suites=()
passed=0
failed=0
run_suite() {  # name, command...
  local name=$1
  shift
  echo
  echo "==== $name"
  if "$@"; then
    suites+=("passed  $name")
    passed=$((passed + 1))
  else
    suites+=("FAILED  $name")
    failed=$((failed + 1))
  fi
}

linux_suite() {
  bash scripts/build.sh &&
    progress "test.sh: CTest still running on build/" ctest --test-dir build --output-on-failure --parallel "$(nproc)"
}

run_suite "Linux build and tests (CTest)" linux_suite
run_suite "Build matrix, and the tests on a Clang Release build" bash scripts/test-builds.sh
run_suite "Windows build and tests (MinGW-w64, Wine)" bash scripts/test-windows.sh
run_suite "Release bundles and the Octave package" bash scripts/test-release.sh
run_suite "Sanitizers and a minute of fuzzing" bash scripts/test-sanitizers.sh
run_suite "Octave tests under valgrind memcheck" bash scripts/test-valgrind.sh

echo
echo "==== Test suites"
printf '  %s\n' "${suites[@]}"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
