#!/usr/bin/env bash
# Configures and builds everything into build/; KIV_WERROR=ON in the
# environment (the test scripts set it) makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KIV_WERROR:+-DKIV_WERROR=$KIV_WERROR} >/dev/null
cmake --build build --parallel "$(nproc)"
