#!/usr/bin/env bash
# Installs the dependencies, builds Tarvel with warnings as errors and runs every test on the
# offscreen platform (no display is opened). Arguments go to ctest (-R, -E to choose tests).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DTARVEL_WERROR=ON
cmake --build build -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure "$@"
