#!/usr/bin/env bash
# Builds one fuzz target with clang++ (libFuzzer, AddressSanitizer, UBSan) into the build folder
# and runs it for a bounded time on its seed corpus. Exit 77: clang++ is absent.
# Usage: run-fuzz.sh SOURCE_DIR BUILD_DIR SECONDS NAME SEEDS SOURCE... [-- COMPILER_ARGUMENT...]
#   NAME     the target, built as BUILD_DIR/fuzz-NAME/fuzz_NAME
#   SEEDS    the seed corpus folder, relative to SOURCE_DIR
#   SOURCE   source files relative to SOURCE_DIR, the target's own first
#   after -- further arguments for clang++ (include folders, libraries)
set -euo pipefail
source_dir=$1
build_dir=$2
seconds=$3
name=$4
seeds=$5
shift 5
sources=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  sources+=("$source_dir/$1")
  shift
done
[ $# -gt 0 ] && shift
extra=("$@")

clang=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$clang" ]; then
  echo "clang++ is not installed (Debian packages clang libclang-rt-14-dev): the $name fuzz run is skipped"
  exit 77
fi

work="$build_dir/fuzz-${name//_/-}"
mkdir -p "$work/corpus"
"$clang" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I "$source_dir/src" "${sources[@]}" "${extra[@]}" -o "$work/fuzz_$name"
# New inputs go to the build folder's corpus; the seeds in the source tree are only read.
"$work/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "$source_dir/$seeds"
