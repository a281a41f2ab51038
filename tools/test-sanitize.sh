#!/usr/bin/env bash
# Builds Tarvel with AddressSanitizer and UBSan in build-sanitize and runs, under them, the test
# programs that start no browser engine; with --all, every test. The fuzz targets are left to
# the test run and fuzz/run-all.sh: run-fuzz.sh builds them with both sanitizers whatever the
# build folder's settings.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-sanitize -DTARVEL_WERROR=ON -DTARVEL_SANITIZE=ON
export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = "--all" ]; then
  cmake --build build-sanitize -j"$(nproc)"
  ctest --test-dir build-sanitize --output-on-failure
else
  programs=(test_core test_platform test_office test_results test_tools_lookup test_tools_prefixes)
  cmake --build build-sanitize -j"$(nproc)" --target "${programs[@]}"
  ctest --test-dir build-sanitize --output-on-failure -R "^($(IFS='|'; echo "${programs[*]}"))\$"
fi
