#!/usr/bin/env bash
# Soak run, on demand: each of the nineteen Octave gateways called a
# million times (or SOAK_CALLS times) against the simulated board, with
# refused and wrong-count calls mixed in, while the resident memory of the
# octave-cli process is sampled. Fails unless memory stayed flat after the
# warm-up. Builds build/ first. Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
calls=${SOAK_CALLS:-1000000}
bash scripts/build.sh >/dev/null
[ -f build/octave/kivinit.mex ] || { echo "soak: the Octave flavour was not built (no mkoctfile?)" >&2; exit 1; }
octave-cli --no-gui --norc --no-history --quiet --eval \
  "addpath('$PWD/build/octave'); addpath('$PWD/build/octave-probe'); addpath('$PWD/scripts'); exit(kiv_soak($calls))"
