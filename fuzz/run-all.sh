#!/usr/bin/env bash
# Runs every fuzz target for its long time (the TARVEL_FUZZ_*_SECONDS of fuzz/CMakeLists.txt)
# instead of the test run's few seconds: the build folder's tests labelled "fuzz", with
# TARVEL_FUZZ_LONG=1. The folder must be configured with the tests; a target built by the test
# run is not built again. CI runs this as a step of its own after the test run.
# Usage: fuzz/run-all.sh [BUILD_DIR [CTEST_ARGUMENT...]]   (BUILD_DIR: the source's build/)
set -euo pipefail
build_dir=${1:-$(dirname "$0")/../build}
shift $(($# > 0 ? 1 : 0))
export TARVEL_FUZZ_LONG=1
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -L '^fuzz$' "$@"
