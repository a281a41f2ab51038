#!/usr/bin/env bash
# Installs the dependencies, builds Tarvel with its prefix database and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)"
exec ./build/tarvel
