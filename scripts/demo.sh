#!/usr/bin/env bash
# Sets up, builds, and runs the demo trial on the simulated board in
# octave-cli: it prints the trial's log and writes build/demo_trial.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# shellcheck source=SCRIPTDIR/progress.sh
source scripts/progress.sh
# The first build takes a while; later ones only check that all is built.
progress "demo: still building into build/" bash scripts/build.sh >/dev/null
octave-cli --no-gui --norc --no-history --quiet \
  --eval "addpath('build/octave'); addpath('examples'); demo_trial('build/demo_trial.png')"
