#!/usr/bin/env bash
# The build matrix: the deliverables built from this tree, as a user
# configures them (only the build type given), with warnings as errors
# (KIV_WERROR), each in a folder of its own under build-matrix/:
#   GCC Debug, Release and MinSizeRel (RelWithDebInfo is build/ and the release),
#   Clang RelWithDebInfo (the default) and Release, with the tests,
#   MinGW-w64 Release and Debug (RelWithDebInfo is build-win64/ and the release);
# a few at a time. Then the CTest suites, slow ones too, run on the Clang
# Release build, so that a fault that only optimisation shows fails here.
# Each build's output is in build-matrix/<name>.log. Exits non-zero when
# anything fails.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
export KIV_WERROR=${KIV_WERROR:-ON}
matrix=build-matrix
mkdir -p "$matrix"

# name, then what goes before and after `cmake -S . -B <folder>`.
builds=(
  "gcc-debug||-DCMAKE_BUILD_TYPE=Debug -DKIV_BUILD_TESTS=OFF"
  "gcc-release||-DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF"
  "gcc-minsizerel||-DCMAKE_BUILD_TYPE=MinSizeRel -DKIV_BUILD_TESTS=OFF"
  "clang-default|CC=clang CXX=clang++|-DKIV_BUILD_TESTS=OFF"
  "clang-release|CC=clang CXX=clang++|-DCMAKE_BUILD_TYPE=Release"
  "mingw-release||-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release"
  "mingw-debug||-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Debug"
)
at_once=3
jobs=$(( ($(nproc) + at_once - 1) / at_once ))

# One build: configure and build, its output in its log; the result as
# the log's last line, for the summary.
build_one() {  # name, environment, options
  local name=$1 folder=$matrix/$1 log=$matrix/$1.log start=$SECONDS environment options
  read -ra environment <<<"$2"
  read -ra options <<<"$3"
  if env "${environment[@]}" cmake -S . -B "$folder" "${options[@]}" -DKIV_WERROR="$KIV_WERROR" >"$log" 2>&1 &&
     cmake --build "$folder" --parallel "$jobs" >>"$log" 2>&1; then
    echo "passed  $name ($((SECONDS - start)) s)" | tee -a "$log"
  else
    echo "FAILED  $name (see $log)" | tee -a "$log"
  fi
}

# A subshell of its own: wait then waits for the builds alone, not for the
# ticker that progress starts.
run_matrix() (
  running=0
  for entry in "${builds[@]}"; do
    IFS='|' read -r name environment options <<<"$entry"
    if ((running >= at_once)); then
      wait -n
      running=$((running - 1))
    fi
    build_one "$name" "$environment" "$options" &
    running=$((running + 1))
  done
  wait
)

# shellcheck source=SCRIPTDIR/progress.sh
source scripts/progress.sh
echo "== The build matrix ($at_once builds at a time, $jobs jobs each)"
progress "test-builds: still building the matrix" run_matrix

# shellcheck source=SCRIPTDIR/results.sh
source scripts/results.sh
for entry in "${builds[@]}"; do
  name=${entry%%|*}
  case $(tail -n 1 "$matrix/$name.log") in
    passed*) record "build $name" 0 ;;
    *) tail -n 30 "$matrix/$name.log"; record "build $name" 1 ;;
  esac
done

# A folder keeps the toolchain of its first configure, also one made
# before the folder recorded it (the record dropped from the cache with -U
# stands for such a folder): the Windows folder reconfigures with its own
# toolchain file, and a host folder refuses one.
toolchain=-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake -U KIV_CONFIGURED_TOOLCHAIN -S . -B "$matrix/mingw-release" "$toolchain" >"$matrix/reconfigure.log" 2>&1
record "an older Windows folder reconfigures with its toolchain file" $?
if cmake -U KIV_CONFIGURED_TOOLCHAIN -S . -B "$matrix/gcc-release" "$toolchain" >>"$matrix/reconfigure.log" 2>&1; then
  record "an older host folder refuses a toolchain file" 1
else
  # CMake wraps the message at the folder's length: join the lines first.
  tr -s ' \n' '  ' <"$matrix/reconfigure.log" | grep -q 'configured without a toolchain'
  record "an older host folder refuses a toolchain file" $?
fi
cmake -S . -B "$matrix/gcc-release" >>"$matrix/reconfigure.log" 2>&1
record "the host folder configures again without it" $?

if [ -f "$matrix/clang-release/CMakeCache.txt" ] && grep -q '^passed' <(tail -n 1 "$matrix/clang-release.log"); then
  echo
  echo "== The CTest suites on the Clang Release build"
  code=0
  progress "test-builds: CTest still running on $matrix/clang-release" \
    ctest --test-dir "$matrix/clang-release" --output-on-failure --parallel "$(nproc)" || code=$?
  record "CTest suites on the Clang Release build" $code
fi

print_results "Build matrix results"
exit $status
