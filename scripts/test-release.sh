#!/usr/bin/env bash
# Makes the release (scripts/release.sh) and checks what a user gets, each
# file unpacked or installed in a fresh temporary folder outside the source
# and build trees:
#   - SHA256SUMS verifies the downloaded files;
#   - each bundle unpacks into its one folder, holding its MEX files, the
#     simulated library and its copy in sim/, the help files, Contents.m
#     with the version, the examples in examples/, README.md, LICENSE and CHANGELOG.md, and no word of the source
#     tree; its binaries have no debug sections, and their debug
#     information is in the build tree;
#   - the export and import checks pass on the unpacked files, and every
#     ELF file of the Linux MATLAB bundle needs no symbol version past the
#     oldest supported Linux (cmake/linux-baseline.txt), imports of libmx
#     and libmex only the names MATLAB's own mex writes, and finds what it
#     needs relative to itself ($ORIGIN);
#   - the Octave bundle, set up by its kivsetup ('save'), passes kivcheck
#     and test_demo_trial in a fresh octave-cli, and runs demo_trial, which
#     writes its figure;
#   - the MATLAB bundles on Octave's path: every gateway's help file raises
#     kiv:<name>:notLoaded; the lab's library put in place in one Octave
#     bundle by kivsetup ('library', FILE) comes back in another by kivsetup;
#   - the stand-in host loads the Linux MATLAB bundle's .mexa64 files, and
#     under Wine the Windows bundle's .mexw64 files, with the simulated
#     library of the bundle, and the gateway suite runs against them;
#   - the Octave package installs with pkg install into a temporary prefix,
#     loads (ver lists it with its version), passes pkg test, which leaves
#     only Octave's fntests.log, and uninstall leaves nothing behind;
#   - the release made again from a copy of the tree at another path, later
#     and with another umask, is the same dist/, byte for byte.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
export KIV_WERROR=${KIV_WERROR:-ON}
# shellcheck source=SCRIPTDIR/progress.sh
source scripts/progress.sh

bash scripts/release.sh
# shellcheck source=/dev/null
source build-release/release/release.env
version=$KIV_VERSION

# The stand-in host and the gateway suite, built for each platform.
echo
echo "== Building the stand-in host and the gateway suite (build/, build-win64/)"
progress "test-release: still building build/" bash scripts/build.sh >/dev/null
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIV_BUILD_TESTS=ON -DKIV_WERROR="$KIV_WERROR" >/dev/null
progress "test-release: still building build-win64/" cmake --build build-win64 --parallel "$jobs" >/dev/null

# shellcheck source=../tests/gateway_imports.sh
source tests/gateway_imports.sh
gateways=("${!gateway_imports[@]}")

# shellcheck source=SCRIPTDIR/results.sh
source scripts/results.sh
# Runs a check, prints its output and records it.
check() {  # what, command...
  local what=$1 code=0
  shift
  echo
  echo "== $what"
  progress "test-release: still checking ($what)" "$@" || code=$?
  record "$what" $code
}

work=$(mktemp -d /tmp/kivcontrol-release.XXXXXX)
trap 'rm -rf "$work"' EXIT
case $work in "$root"/*) echo "the temporary folder $work is inside the source tree" >&2; exit 1 ;; esac

# What a user downloads: the four files and SHA256SUMS.
mkdir "$work/download"
cp dist/* "$work/download/"
check "SHA256SUMS verifies" bash -c "cd '$work/download' && sha256sum --check --strict SHA256SUMS"

# Unpacks an archive into a fresh folder; prints the folder it made.
unpack() {  # archive, fresh folder
  mkdir "$2"
  (cd "$2" && cmake -E tar xf "$1")
}

# The one folder an archive unpacks into, and what it must hold.
check_layout() {  # unpacked folder, bundle name, MEX suffix, library
  local top=$1 name=$2 suffix=$3 library=$4 problems=0 entries file
  entries=$(ls -A "$top")
  [ "$entries" = "$name" ] || { echo "unpacks into '$entries', not the one folder $name"; return 1; }
  local dir=$top/$name
  for file in README.md LICENSE CHANGELOG.md Contents.m examples/demo_trial.m examples/fixation_trial.m \
              examples/test_demo_trial.m examples/replay_session.m "$library" "sim/$library" \
              "kivsim$suffix" kivsim.m kivtrace.m "trace/$library" trace/README.txt private/kiv_not_loaded.m \
              kivcheck.m private/kivcheck_read.m kivsetup.m private/kivsetup_library.m \
              "private/kivtrace_read$suffix" private/kivtrace_log.m \
              "private/kivtrace_proxy_status$suffix" private/kivtrace_status.m; do
    [ -f "$dir/$file" ] || { echo "no $file"; problems=1; }
  done
  for file in "${gateways[@]}"; do
    [ -f "$dir/$file$suffix" ] || { echo "no $file$suffix"; problems=1; }
    [ -f "$dir/$file.m" ] || { echo "no help file $file.m"; problems=1; }
  done
  # The examples stand in their own folder, none of them beside the MEX files.
  for file in demo_trial.m fixation_trial.m test_demo_trial.m replay_session.m; do
    [ ! -e "$dir/$file" ] || { echo "$file stands beside the MEX files, not in examples/"; problems=1; }
  done
  cmp -s "$dir/$library" "$dir/sim/$library" || { echo "sim/$library is not the simulated board in place"; problems=1; }
  cmp -s "$dir/LICENSE" LICENSE || { echo "LICENSE differs from the project's"; problems=1; }
  cmp -s "$dir/CHANGELOG.md" CHANGELOG.md || { echo "CHANGELOG.md differs from the project's"; problems=1; }
  grep -q '^Copyright (c) 2026 the KivControl MEX gateways authors$' "$dir/LICENSE" \
    || { echo "LICENSE lacks the copyright line"; problems=1; }
  grep -q "^## \[$version\] - $KIV_RELEASE_DATE\$" "$dir/CHANGELOG.md" \
    || { echo "CHANGELOG.md has no entry for $version of $KIV_RELEASE_DATE"; problems=1; }
  # What ships is a release: no section of changes still unreleased.
  ! grep -q '^## \[Unreleased\]' "$dir/CHANGELOG.md" \
    || { echo "CHANGELOG.md ships an [Unreleased] section"; problems=1; }
  # MATLAB's ver reads the toolbox's name from line 1 and its version and
  # date from line 2 of Contents.m.
  [ "$(sed -n 1p "$dir/Contents.m")" = "% KivControl MEX gateways" ] \
    || { echo "Contents.m line 1 is not the toolbox's name"; problems=1; }
  grep -Eq "^% Version ${version//./\\.} [0-9]{2}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-[0-9]{4}\$" <<<"$(sed -n 2p "$dir/Contents.m")" \
    || { echo "Contents.m line 2 is not '% Version $version dd-Mmm-yyyy': $(sed -n 2p "$dir/Contents.m")"; problems=1; }
  grep -q "$name" "$dir/README.md" || { echo "README.md does not name the folder $name"; problems=1; }
  grep -q '^## Supported releases' "$dir/README.md" || { echo "README.md states no supported releases"; problems=1; }
  # The README starts with kivsetup: it is in the text before the first section.
  sed '/^## /q' "$dir/README.md" | grep -q 'kivsetup' || { echo "README.md does not start with kivsetup"; problems=1; }
  # The user has this folder, not the source tree: no text may send them to it.
  if grep -rnE --include='*.m' --include=README.md '@[A-Z_]+@|scripts/|build(-[a-z0-9]+)?/' "$dir"; then
    echo "the lines above speak of the source tree or hold a template's placeholder"
    problems=1
  fi
  return $problems
}

# No binary of a bundle has debug sections, and each one's debug
# information sits in the build tree, linked by .gnu_debuglink.
check_stripped() {  # bundle folder, debug folder, objdump
  local dir=$1 debug_dir=$2 objdump=$3 problems=0 binaries=0 file relative sections
  while IFS= read -r -d '' file; do
    case $(head -c 4 "$file" | od -An -tx1 | tr -d ' \n') in 7f454c46 | 4d5a*) ;; *) continue ;; esac
    binaries=$((binaries + 1))
    relative=${file#"$dir"/}
    sections=$("$objdump" -h "$file" | awk '$1 ~ /^[0-9]+$/ { print $2 }')
    if grep -Eq '^\.z?debug' <<<"$sections"; then
      echo "$relative has debug sections: $(grep -E '^\.z?debug' <<<"$sections" | tr '\n' ' ')"
      problems=1
    fi
    grep -qx '.gnu_debuglink' <<<"$sections" || { echo "$relative has no .gnu_debuglink"; problems=1; }
    sections=$("$objdump" -h "$debug_dir/$relative.debug" 2>/dev/null | awk '$1 ~ /^[0-9]+$/ { print $2 }')
    grep -qx '.debug_info' <<<"$sections" || { echo "$debug_dir/$relative.debug holds no debug information"; problems=1; }
  done < <(find "$dir" -type f -print0)
  [ $binaries -gt "${#gateways[@]}" ] || { echo "only $binaries binaries in $dir"; problems=1; }
  return $problems
}

# cmake --install lays out README.md, LICENSE and CHANGELOG.md at the top
# of the prefix and in each flavour folder.
install_layout() {  # staged prefix, flavour folders...
  local prefix=$1 problems=0 folder file
  shift
  for file in README.md LICENSE CHANGELOG.md; do
    cmp -s "$prefix/$file" "$file" || { echo "$prefix/$file is not the project's $file"; problems=1; }
    for folder in "$@"; do
      [ -s "$prefix/$folder/$file" ] || { echo "no $folder/$file"; problems=1; }
    done
  done
  return $problems
}
check "cmake --install layout (Linux)" install_layout build-release/release/stage matlab octave
check "cmake --install layout (Windows)" install_layout build-release-win64/release/stage matlab

linux_matlab=kivcontrol-$version-linux-x86_64-matlab
linux_octave=kivcontrol-$version-linux-x86_64-octave
win64=kivcontrol-$version-win64
unpack "$work/download/$linux_matlab.tar.gz" "$work/linux-matlab"
unpack "$work/download/$linux_octave.tar.gz" "$work/linux-octave"
unpack "$work/download/$win64.zip" "$work/win64"
matlab_dir=$work/linux-matlab/$linux_matlab
octave_dir=$work/linux-octave/$linux_octave
win64_dir=$work/win64/$win64

check "$linux_matlab: layout" check_layout "$work/linux-matlab" "$linux_matlab" .mexa64 libKivControl.so
check "$linux_octave: layout" check_layout "$work/linux-octave" "$linux_octave" .mex libKivControl.so
check "$win64: layout" check_layout "$work/win64" "$win64" .mexw64 KivControl.dll
check "$linux_matlab: stripped" check_stripped "$matlab_dir" build-release/release/debug/$linux_matlab objdump
check "$linux_octave: stripped" check_stripped "$octave_dir" build-release/release/debug/$linux_octave objdump
check "$win64: stripped" check_stripped "$win64_dir" build-release-win64/release/debug/$win64 x86_64-w64-mingw32-objdump
check "Linux bundles: exports, imports, run paths and the oldest Linux (tests/check_deliverables.sh)" \
  bash tests/check_deliverables.sh --baseline "$matlab_dir" "$octave_dir"
check "$win64: export and import tables (tests/windows/check_pe.sh)" bash tests/windows/check_pe.sh "$win64_dir"

# The Linux MATLAB bundle in the stand-in host: the gateway suite loads the
# bundle's .mexa64 files, and the loader takes the bundle's
# libKivControl.so before the build tree's.
host_linux() {
  local found
  found=$(LD_LIBRARY_PATH=$matlab_dir ldd build/tests/kiv_gateway_tests | awk '$1 == "libKivControl.so" { print $3 }')
  [ "$found" = "$matlab_dir/libKivControl.so" ] || { echo "the suite would bind $found, not the bundle's library"; return 1; }
  KIV_MEX_DIR=$matlab_dir LD_LIBRARY_PATH=$matlab_dir build/tests/kiv_gateway_tests --gtest_brief=1 --gtest_color=no
}
check "$linux_matlab: gateway suite in the stand-in host" host_linux

# The Windows bundle under Wine: the same suite, built for Windows, with
# the bundle's folder on PATH for KivControl.dll. Wine's loader trace shows
# which files it loaded.
# shellcheck source=SCRIPTDIR/wine.sh
source scripts/wine.sh
host_wine() {
  [ -n "$wine" ] || { echo "Wine is not installed (Debian package wine64)"; return 1; }
  export WINEPREFIX=$root/build-win64/wine-prefix WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  WINEDEBUG=-all "$wine" wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; return 1; }
  local code=0
  WINEDEBUG=-all,+loaddll KIV_MEX_DIR="Z:$win64_dir" \
    WINEPATH="$(windows_path "$root/build-win64/host");$(windows_path "$win64_dir")" \
    "$wine" build-win64/tests/kiv_gateway_tests.exe --gtest_brief=1 --gtest_color=no 2>"$work/loaddll.log" || code=$?
  [ -z "$wineserver" ] || "$wineserver" -w || true
  [ $code -eq 0 ] || { grep -v ':trace:loaddll:' "$work/loaddll.log"; return 1; }
  # Wine prints each path it loaded as L"Z:\\tmp\\...".
  local loaded want library
  loaded=$(sed -n 's/.*trace:loaddll:[a-z_]* Loaded L"\(.*\)" at .*/\1/p' "$work/loaddll.log" | sed 's/\\\\/\//g')
  want=$(windows_path "$win64_dir" | sed 's/\\/\//g')
  library=$(grep -i '/KivControl\.dll$' <<<"$loaded" || true)
  [ "$library" = "$want/KivControl.dll" ] || { echo "KivControl.dll loaded from '$library', not $want"; return 1; }
  local name missing=""
  for name in "${gateways[@]}"; do
    grep -qx "$want/$name.mexw64" <<<"$loaded" || missing+="$name "
  done
  [ -z "$missing" ] || { echo "not loaded from the bundle: $missing"; return 1; }
}
check "$win64: gateway suite in the stand-in host under Wine" host_wine

# The Octave bundle set up as its README says (kivsetup ('save'), with a
# home folder of its own for the saved path), then used in a fresh
# octave-cli from a folder of its own.
octave_bundle() {
  mkdir "$work/octave-session" "$work/octave-home"
  (cd "$octave_dir" && HOME=$work/octave-home octave-cli --no-gui --norc --no-history --quiet \
     --eval "kivsetup ('save')") || return 1
  grep -qF "$octave_dir" "$work/octave-home/.octaverc" || { echo "kivsetup ('save') saved no path"; return 1; }
  (cd "$work/octave-session" && HOME=$work/octave-home octave-cli --no-gui --no-site-file --no-history --quiet --eval "
    folder = '$octave_dir';
    assert (which ('kivinit'), fullfile (folder, 'kivinit.mex'));
    report = kivcheck ();
    assert (report.ok, strjoin (report.problems, ' | '));
    printf ('kivcheck: ok\n');
    test_demo_trial ();
    demo_trial ('demo_trial.png');
    info = dir ('demo_trial.png');
    assert (numel (info) == 1 && info.bytes > 1000, 'demo_trial wrote no figure');
    maps = fileread ('/proc/self/maps');
    assert (! isempty (strfind (maps, fullfile (folder, 'libKivControl.so'))), ...
            'the gateways did not bind the bundle''s libKivControl.so');
    assert (isempty (strfind (maps, '$root/')), 'a file of the source or build tree was loaded');
  ")
}
check "$linux_octave: kivsetup, kivcheck, test_demo_trial and demo_trial in octave-cli" octave_bundle

# The bundles for MATLAB on Octave's path: each gateway's help file runs
# in place of its MEX file and raises kiv:<name>:notLoaded, naming the MEX
# file, for any inputs.
other_hosts_in_octave() {
  local dir ext
  for dir in "$matlab_dir:mexa64" "$win64_dir:mexw64"; do
    ext=${dir##*:}
    dir=${dir%:*}
    (cd "$work" && octave-cli --no-gui --norc --no-history --quiet --eval "
      addpath ('$dir');
      names = strsplit ('${gateways[*]}');
      for k = 1:numel (names)
        for args = {{}, {0, 4}}
          try
            feval (names{k}, args{1}{:});
            error ('%s ran', names{k});
          catch err
            assert (err.identifier, ['kiv:' names{k} ':notLoaded']);
            assert (! isempty (strfind (err.message, [names{k} '.$ext, for '])), err.message);
          end
        end
      end
      printf ('%d help files of %s raise notLoaded\n', numel (names), '$dir');
    ") || return 1
  done
}
check "$linux_matlab and $win64 on Octave's path: every gateway raises notLoaded" other_hosts_in_octave

# The lab's library across an upgrade: put in place in one unpacked Octave
# bundle by kivsetup ('library', FILE), with a home folder of its own for
# the user's preferences; a second copy of the bundle unpacked elsewhere
# gets it back from kivsetup, which says so.
lab_library_upgrade() {
  local home=$work/upgrade-home lab=$work/upgrade-rig/libKivControl.so second=$work/upgrade-second out
  mkdir -p "$home" "$(dirname "$lab")"
  gcc -Wall -Wextra -Werror -shared -fPIC -o "$lab" tests/kivcheck/kivcontrol_fixture.c || return 1
  unpack "$work/download/$linux_octave.tar.gz" "$second"
  (cd "$octave_dir" && HOME=$home octave-cli --no-gui --norc --no-history --quiet \
     --eval "kivsetup ('library', '$lab')") || return 1
  cmp -s "$lab" "$octave_dir/libKivControl.so" || { echo "the lab's library is not in place"; return 1; }
  rm "$lab"
  out=$(cd "$second/$linux_octave" && HOME=$home octave-cli --no-gui --norc --no-history --quiet --eval "kivsetup") || return 1
  echo "$out"
  grep -qF "is back in place of the simulated board: $second/$linux_octave/libKivControl.so." <<<"$out" \
    || { echo "kivsetup in the new bundle did not put the lab's library back"; return 1; }
  grep -qxF "The MEX files will use the lab's library at $second/$linux_octave/libKivControl.so." <<<"$out" \
    || { echo "kivsetup does not name the lab's library"; return 1; }
  # Back to the simulator in the first bundle, from its copy in sim/.
  (cd "$octave_dir" && HOME=$home octave-cli --no-gui --norc --no-history --quiet \
     --eval "kivsetup ('library', 'simulated')") || return 1
  cmp -s "$octave_dir/libKivControl.so" "$octave_dir/sim/libKivControl.so" || { echo "the simulator is not back"; return 1; }
}
check "$linux_octave: the lab's library put in place, remembered, and back in a new bundle" lab_library_upgrade

# The Octave package: pkg install into a temporary prefix, load, ver, pkg
# test; then, in another fresh octave-cli, uninstall: the prefix's folders
# are left empty and no list names the package.
octave_package() {
  local session=$work/package-session prefix=$work/package-prefix
  mkdir "$session" "$prefix" "$prefix/share" "$prefix/arch"
  cp "$work/download/kivcontrol-$version.tar.gz" "$session/"
  # Both package lists are the prefix's own: as root, pkg would otherwise
  # record a global install in Octave's own list.
  local setup="pkg prefix '$prefix/share' '$prefix/arch'; pkg local_list '$prefix/local_packages';
               pkg global_list '$prefix/global_packages';"
  (cd "$session" && octave-cli --no-gui --norc --no-history --quiet --eval "
    $setup
    pkg install -local kivcontrol-$version.tar.gz
    pkg load kivcontrol
    v = ver ('kivcontrol');
    assert (numel (v) == 1 && strcmp (v.Name, 'kivcontrol'), 'ver does not list kivcontrol');
    assert (v.Version, '$version');
    printf ('ver: %s %s\n', v.Name, v.Version);
    assert (strncmp (which ('kivinit'), '$prefix/arch/', numel ('$prefix/arch/')), which ('kivinit'));
    assert (isfile (fullfile (fileparts (which ('kivsetup')), 'README.md')), 'the package installs no README.md');
    % news shows the package's NEWS, whose first entry is this release.
    text = evalc ('news kivcontrol');
    first = regexp (text, '## \[[^]]*\][^\n]*', 'match', 'once');
    assert (first, '## [$version] - $KIV_RELEASE_DATE');
    out = evalc ('pkg test kivcontrol');
    printf ('%s', out);
    passed = str2double (regexp (out, 'PASS\s+(\d+)', 'tokens', 'once'));
    failed = str2double (regexp (out, 'FAIL\s+(\d+)', 'tokens', 'once'));
    assert (passed > 0 && failed == 0, 'pkg test: %d passed, %d failed', passed, failed);
  ") || return 1
  # pkg test leaves only the log that Octave's test runner writes into the
  # current folder, fntests.log, which its summary points to.
  local left_here
  left_here=$(cd "$session" && ls -A | grep -vxF -e "kivcontrol-$version.tar.gz" -e fntests.log || true)
  [ -z "$left_here" ] || { echo "pkg test left behind in the current folder: $left_here"; return 1; }
  (cd "$session" && octave-cli --no-gui --norc --no-history --quiet --eval "
    $setup
    pkg uninstall -local kivcontrol
    assert (isempty (pkg ('list')), 'packages are still installed');
  ") || return 1
  local left
  left=$(find "$prefix/share" "$prefix/arch" -mindepth 1)
  [ -z "$left" ] || { echo "pkg uninstall left behind:"; echo "$left"; return 1; }
  ! grep -qs kivcontrol "$prefix/local_packages" "$prefix/global_packages" \
    || { echo "a package list still names kivcontrol"; return 1; }
}
check "kivcontrol-$version.tar.gz: pkg install, load, ver, pkg test, uninstall" octave_package

# The release made again, a while later, from a copy of this tree at
# another path (as it stands, so that work not yet committed is built
# alike; without .git and the build folders), with another umask and the
# same commit time: dist/ must be the same, byte for byte.
reproduced() {
  local copy=$work/second-tree/kivcontrol-source code=0 epoch
  mkdir -p "$copy"
  tar -cf - --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./dist . | tar -xf - -C "$copy"
  # The copy is no clone: it takes the commit's time from here (outside a
  # clone, both take the release date).
  epoch=$(git log -1 --format=%ct 2>/dev/null || true)
  (cd "$copy" && umask 077 && { [ -z "$epoch" ] || export SOURCE_DATE_EPOCH=$epoch; } && bash scripts/release.sh) \
    >"$work/second-release.log" 2>&1 || code=$?
  [ $code -eq 0 ] || { tail -n 30 "$work/second-release.log"; return 1; }
  diff -r dist "$copy/dist" || return 1
  echo "dist/ and $copy/dist are the same:"
  sed 's/^/  /' dist/SHA256SUMS
}
check "the release made again elsewhere is the same, byte for byte" reproduced

print_results "Release results"
exit $status
