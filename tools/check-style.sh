#!/usr/bin/env bash
# The style checks CI runs after the tests, on a build folder the tests have built:
#   - clang-format: every C++ file in src, tests, bench and fuzz is as .clang-format writes it
#     (run `cmake --build build --target format` to rewrite them);
#   - clang-tidy: the checks of .clang-tidy over src report nothing, on the build's
#     compile_commands.json;
#   - no run of more than 10 lines stands twice in src (tools/check-repeats.py).
#
#   tools/check-style.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

for program in clang-format clang-tidy run-clang-tidy; do
  command -v "$program" > /dev/null || { echo "$program is missing: run tools/install-deps.sh" >&2; exit 2; }
done
[ -f "$build/compile_commands.json" ] || { echo "$build/compile_commands.json is missing: build first" >&2; exit 2; }

status=0
echo "== clang-format"
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
                                     'fuzz/*.cpp' 'fuzz/*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "clang-format: the files above differ from .clang-format's layout" >&2
  status=1
fi

echo "== clang-tidy"
# Debian 12's run-clang-tidy (14) has no -warnings-as-errors: any finding in its log fails.
tidy_status=0
run-clang-tidy -p "$build" -quiet -j "$(nproc)" "^$(pwd)/src/.*\.cpp$" > "$build/clang-tidy.log" 2>&1 ||
  tidy_status=$?
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E "(warning|error): .*\[[a-z0-9.,-]+\]$" | sort -u || true)
if [ "$tidy_status" -ne 0 ] || [ -n "$findings" ]; then
  echo "$findings" >&2
  echo "clang-tidy: findings above, status $tidy_status (whole log: $build/clang-tidy.log)" >&2
  status=1
fi

echo "== repeated code"
tools/check-repeats.py src || status=1

exit $status
