#!/usr/bin/env bash
# Sets up, builds, and runs every test: the conversions, the MATLAB-ABI
# gateways in the stand-in host, the deliverables' exports and imports,
# and the Octave gateways in octave-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
