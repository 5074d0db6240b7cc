#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need,
# when any is missing. As root it installs them; otherwise it prints the
# one apt-get line to run and stops.
set -euo pipefail

packages=(
  cmake g++ make binutils libgtest-dev   # build and unit tests
  zip                                    # the release's Windows bundle
  octave liboctave-dev                   # the Octave host and its MEX header
  gnuplot-nox fonts-freefont-otf         # figures from octave-cli
  mingw-w64 wine64 googletest            # the Windows build, its tests under Wine, GoogleTest's source
  clang libclang-rt-14-dev llvm valgrind # sanitizer and fuzz builds, their symbolizer, memcheck
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Run, as root:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
