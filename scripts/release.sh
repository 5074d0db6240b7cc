#!/usr/bin/env bash
# Makes the release into dist/:
#   kivcontrol-<version>-win64.zip                 64-bit MATLAB on Windows
#   kivcontrol-<version>-linux-x86_64-matlab.tar.gz 64-bit MATLAB on Linux
#   kivcontrol-<version>-linux-x86_64-octave.tar.gz GNU Octave on Linux
#   kivcontrol-<version>.tar.gz                    the Octave package (pkg install)
#   SHA256SUMS                                     over the four
# It builds the deliverables alone (no tests) into build-release/ and
# build-release-win64/, installs each tree with `cmake --install`, and
# archives each flavour folder that lands there as one bundle, in one
# folder of the bundle's name. The binaries in the bundles have their debug
# information split off into <build>/release/debug/<bundle>/, linked back by
# .gnu_debuglink.
#
# The same commit gives the same dist/, byte for byte, in any clone at any
# time: the time is the commit's (SOURCE_DATE_EPOCH, unless set), the
# builds are KIV_REPRODUCIBLE (no folder names, no PE link times), and each
# archive holds its members in name order with that time, owner 0 and
# modes rw-r--r-- or rwxr-xr-x. KIV_WERROR=ON makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
jobs=$(nproc)
# The commit's time; in a tree that is no git clone, midnight (UTC) of the
# release date, KIV_RELEASE_DATE of CMakeLists.txt.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || true)
  if [ -z "$SOURCE_DATE_EPOCH" ]; then
    release_date=$(sed -n 's/^set(KIV_RELEASE_DATE \([0-9-]*\))$/\1/p' CMakeLists.txt)
    SOURCE_DATE_EPOCH=$(date -u -d "$release_date" +%s)
  fi
fi
export SOURCE_DATE_EPOCH
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_BUILD_TESTS=OFF -DKIV_REPRODUCIBLE=ON
         ${KIV_WERROR:+-DKIV_WERROR=$KIV_WERROR})

# shellcheck source=SCRIPTDIR/progress.sh
source scripts/progress.sh
echo "== Building the Linux deliverables (build-release/)"
# The Linux files are built to load on the oldest supported Linux
# (cmake/linux-baseline.cmake): the release is made so or not at all.
cmake -S . -B build-release "${options[@]}" -DKIV_LINUX_BASELINE=ON >/dev/null
progress "release: still building build-release/" cmake --build build-release --parallel "$jobs" >/dev/null
echo "== Building the Windows deliverables (build-release-win64/)"
cmake -S . -B build-release-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "${options[@]}" >/dev/null
progress "release: still building build-release-win64/" cmake --build build-release-win64 --parallel "$jobs" >/dev/null

dist=$root/dist
rm -rf "$dist"
mkdir -p "$dist"

# A file is a binary to strip when it starts as an ELF file or a PE file does.
is_binary() {
  local magic
  magic=$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')
  [[ $magic == 7f454c46 || $magic == 4d5a* ]]
}

# Splits each binary's debug information off into debug_dir and strips it.
strip_binaries() {  # folder debug_dir objcopy
  local folder=$1 debug_dir=$2 objcopy=$3 file relative
  rm -rf "$debug_dir"
  while IFS= read -r -d '' file; do
    is_binary "$file" || continue
    relative=${file#"$folder"/}
    mkdir -p "$debug_dir/$(dirname "$relative")"
    "$objcopy" --only-keep-debug "$file" "$debug_dir/$relative.debug"
    "$objcopy" --strip-unneeded --add-gnu-debuglink="$debug_dir/$relative.debug" "$file"
  done < <(find "$folder" -type f -print0)
}

# Archives folder (a folder of the current one) as archive, .zip or
# .tar.gz, the same from the same files wherever and whenever it runs.
# The folder is a staged copy: its times and modes are set here.
archive() {  # folder archive
  local folder=$1 archive=$2
  chmod -R u=rwX,go=rX "$folder"
  find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  case $archive in
    # -X: no owners and no times but the DOS time, which TZ=UTC makes the same everywhere.
    *.zip) find "$folder" -print | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$archive" ;;
    *.tar.gz) tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
                -cf - "$folder" | gzip -9 -n >"$archive" ;;
    *) echo "unknown archive format of $archive" >&2; exit 1 ;;
  esac
}

# Installs a build tree and archives each of its flavour folders.
bundle() {  # build folder
  local build=$root/$1 release stage flavour name format folder
  release=$build/release
  # shellcheck source=/dev/null
  source "$release/release.env"
  stage=$release/stage
  rm -rf "$stage" "$release/bundles"
  cmake --install "$build" --prefix "$stage" >/dev/null
  mkdir -p "$release/bundles"
  while read -r flavour name format; do
    [ -n "$flavour" ] || continue
    folder=$release/bundles/$name
    cp -a "$stage/$flavour" "$folder"
    strip_binaries "$folder" "$release/debug/$name" "$KIV_OBJCOPY"
    echo "== $name.$format"
    (cd "$release/bundles" && archive "$name" "$dist/$name.$format")
  done < "$release/bundles.txt"
}

bundle build-release
bundle build-release-win64

# The Octave package: its source tree is the component octave-package;
# its inst/ folder is everything of the installed octave/ folder but the
# binaries that pkg install builds from src/ (a <name>.mex, or
# private/<name>.mex, for each src/<name>.cpp or src/<name>/<name>.cpp, and
# libKivControl.so), and the bundle's own README.md,
# LICENSE and CHANGELOG.md, which the package has as COPYING and NEWS at
# its top; the package's own README.md, from its top, takes the bundle's
# place, so that it is installed with the package. Any other binary there
# has no build in the package: that stops the release rather than leave it
# out unsaid.
source "$root/build-release/release/release.env"
package=kivcontrol-$KIV_VERSION
package_stage=$root/build-release/release/octave-package-stage
rm -rf "$package_stage"
cmake --install build-release --component octave-package --prefix "$package_stage/$package" >/dev/null
inst=$package_stage/$package/inst
cp -a "$root/build-release/release/stage/octave" "$inst"
rm -f "$inst/"{README.md,LICENSE,CHANGELOG.md,libKivControl.so}
cp "$package_stage/$package/README.md" "$inst/README.md"
# pkg install builds the simulated board, and the copy of it in sim/.
rm -rf "$inst/sim"
# pkg load runs PKG_ADD, which puts the examples at the end of the path;
# pkg unload runs PKG_DEL, which takes them off.
cp "$root/packaging/octave/PKG_ADD" "$root/packaging/octave/PKG_DEL" "$inst/"
# The kivtrace proxy stands in front of a lab's real library: it ships in
# the platform bundles, not in the package, which is for scripts on the
# simulated board. kivtrace's reading of logs ships in both.
rm -rf "$inst/trace"
while IFS= read -r -d '' file; do
  is_binary "$file" || continue
  relative=${file#"$inst"/}
  name=${relative#private/}
  name=${name%.mex}
  if [[ $relative == *.mex && $name != */* && ( -f $package_stage/$package/src/$name.cpp ||
        -f $package_stage/$package/src/$name/$name.cpp ) ]]; then
    rm "$file"
  else
    echo "$relative in the octave folder is a binary that the Octave package does not build" >&2
    exit 1
  fi
done < <(find "$inst" -type f -print0)
echo "== $package.tar.gz (Octave package)"
(cd "$package_stage" && archive "$package" "$dist/$package.tar.gz")

(cd "$dist" && sha256sum -- *.zip *.tar.gz > SHA256SUMS)
echo "== dist/"
(cd "$dist" && ls -l)
