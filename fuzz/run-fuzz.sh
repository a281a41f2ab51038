#!/usr/bin/env bash
# Builds the phone.dat fuzz target with clang++ (libFuzzer, AddressSanitizer, UBSan) into the
# build folder and runs it for a bounded time on the seed corpus. Exit 77: clang++ is absent.
# Usage: run-fuzz.sh SOURCE_DIR BUILD_DIR [SECONDS]
set -euo pipefail
source_dir=$1
build_dir=$2
seconds=${3:-60}

clang=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$clang" ]; then
  echo "clang++ is not installed (Debian packages clang libclang-rt-14-dev): the phone.dat fuzz run is skipped"
  exit 77
fi

work="$build_dir/fuzz-phone-dat"
mkdir -p "$work/corpus"
"$clang" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I "$source_dir/src" \
  "$source_dir/fuzz/PhoneDatFuzz.cpp" "$source_dir/src/tools/prefixes/PhoneDat.cpp" "$source_dir/src/tools/prefixes/Utf8.cpp" \
  -o "$work/fuzz_phone_dat"
# New inputs go to the build folder's corpus; the seeds in the source tree are only read.
"$work/fuzz_phone_dat" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "$source_dir/fuzz/corpus/phone-dat"
