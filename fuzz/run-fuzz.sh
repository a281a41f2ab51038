#!/usr/bin/env bash
# Builds one fuzz target with clang++ (libFuzzer, AddressSanitizer, UBSan) into the build folder
# and runs it on its seeds, fuzz/corpus/NAME (seeds ending .gz unpacked first): every seed is
# replayed, then it fuzzes for --seconds, or for --long-seconds when TARVEL_FUZZ_LONG=1 is in
# the environment (fuzz/run-all.sh). Exit 77: clang++ is absent.
# Usage: run-fuzz.sh --source DIR --build DIR --name NAME [--seconds N] [--long-seconds N]
#                    [--pkg PACKAGE]... [--max-len BYTES] SOURCE...
# SOURCE files are named from the source folder; each --pkg adds a pkg-config package's flags.
# The program is built again only when its command, the compiler or a file under src/ or fuzz/
# has changed since it was built.
set -euo pipefail

seconds=4
long_seconds=60
max_len=
packages=()
while [ $# -gt 0 ]; do
  case $1 in
    --source) source_dir=$2; shift 2 ;;
    --build) build_dir=$2; shift 2 ;;
    --name) name=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --long-seconds) long_seconds=$2; shift 2 ;;
    --pkg) packages+=("$2"); shift 2 ;;
    --max-len) max_len=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "run-fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ -z "${source_dir:-}" ] || [ -z "${build_dir:-}" ] || [ -z "${name:-}" ] || [ $# -eq 0 ]; then
  echo "usage: run-fuzz.sh --source DIR --build DIR --name NAME [--seconds N] [--long-seconds N] [--pkg PACKAGE]... SOURCE..." >&2
  exit 2
fi
if [ "${TARVEL_FUZZ_LONG:-}" = 1 ]; then
  seconds=$long_seconds
fi

clang=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$clang" ]; then
  echo "clang++ is not installed (Debian packages clang libclang-rt-14-dev): the $name fuzz run is skipped"
  exit 77
fi

sources=()
for source in "$@"; do
  sources+=("$source_dir/$source")
done
flags=()
if [ ${#packages[@]} -gt 0 ]; then
  # shellcheck disable=SC2207 # pkg-config's flags are words
  flags=($(pkg-config --cflags --libs "${packages[@]}"))
fi

work="$build_dir/fuzz-$name"
program="$work/fuzz_${name//-/_}"
mkdir -p "$work/corpus"
# -fPIC: Qt's headers insist on it where a target uses Qt. QT_NO_KEYWORDS as in the build
# (cmake/CommonConfig.cmake): the sources use words such as "slots" as names.
compile=("$clang" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
  -DQT_NO_KEYWORDS -I "$source_dir/src" "${sources[@]}" "${flags[@]}" -o "$program")
built_by="$("$clang" --version | head -n 1) ${compile[*]}"
if [ ! -x "$program" ] || [ "$(cat "$work/built-by" 2> /dev/null)" != "$built_by" ] ||
  [ -n "$(find "$source_dir/src" "$source_dir/fuzz" -path "$source_dir/fuzz/corpus" -prune -o \
    -newer "$program" -print -quit)" ]; then
  rm -f "$program" "$work/built-by"
  "${compile[@]}"
  printf '%s\n' "$built_by" > "$work/built-by"
fi
# libFuzzer ends with 77 by default when it finds a fault, the code ctest takes for a skipped
# test: a finding must fail the test.
run_options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/"
  -error_exitcode=1 -timeout_exitcode=1)
if [ -n "$max_len" ]; then
  run_options+=(-max_len="$max_len")
fi
# Seeds kept compressed (NAME.gz) are inputs of megabytes: the build folder's corpus starts
# afresh from them, unpacked, on each run instead of piling such inputs up run after run.
packed=("$source_dir/fuzz/corpus/$name"/*.gz)
if [ -e "${packed[0]}" ]; then
  rm -rf "$work/corpus"
  mkdir -p "$work/corpus"
  for seed in "${packed[@]}"; do
    base=${seed##*/}
    gzip -dc "$seed" > "$work/corpus/seed-${base%.gz}"
  done
fi
# New inputs go to the build folder's corpus; the seeds in the source tree are only read.
# Leaks inside libraries Tarvel does not build are named in fuzz/lsan.supp.
LSAN_OPTIONS="suppressions=$source_dir/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  "$program" "${run_options[@]}" "$work/corpus" "$source_dir/fuzz/corpus/$name"
