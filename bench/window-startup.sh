#!/usr/bin/env bash
# How long Tarvel's main window takes to appear on an X display, against a bare Qt Widgets
# window of the same size (864x496, bench_bare_window). bench_window_appears starts each program
# and times it from its start until its window is mapped and drawn on the server; the programs
# take turns, run after run, on one Xvfb server of this script's own. Prints the median and
# range of each over the runs, the ratio of the medians, and the main process's memory when its
# window appeared and after the settling time (the web panel's page loaded by then), with the
# memory of the processes it started (the browser engine's).
#
#   bench/window-startup.sh [-n RUNS] [-b BUILD_DIR] [-s SETTLE_SECONDS] [NAME=PROGRAM ...]
#
# Defaults: 10 runs, build, 5 s. Further NAME=PROGRAM pairs are measured in the same turns (an
# older build, say). Exit status 0 when Tarvel's median is at most twice the bare window's, 1
# when it is more, 2 when the measurement could not be made.
set -euo pipefail

runs=10
build=build
settle=5
while getopts "n:b:s:" option; do
  case $option in
    n) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    s) settle=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(cd "$build" && pwd)

if [[ -z "${TARVEL_BENCH_XVFB:-}" ]]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is not installed (Debian package xvfb)" >&2
    exit 2
  fi
  export TARVEL_BENCH_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" -n "$runs" -b "$build" -s "$settle" "$@"
fi

probe=$build/bench_window_appears
for file in "$probe" "$build/bench_bare_window" "$build/tarvel"; do
  if [[ ! -x $file ]]; then
    echo "$file is missing: build the project with its benchmarks (and libxcb1-dev) first" >&2
    exit 2
  fi
done
unset QT_QPA_PLATFORM

names=(bare tarvel)
programs=("$build/bench_bare_window" "$build/tarvel")
for pair in "$@"; do
  names+=("${pair%%=*}")
  programs+=("${pair#*=}")
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT

# One start of program number i: its figures, or nothing when it failed.
measure() {
  local i=$1 wait=$settle
  [[ ${names[i]} == bare ]] && wait=0
  "$probe" --settle "$wait" 864 496 "${programs[i]}"
}

count=${#names[@]}
echo "warming up (one start of each, not counted)" >&2
for ((i = 0; i < count; ++i)); do
  measure "$i" >/dev/null
done
for ((run = 0; run < runs; ++run)); do
  # Each run starts with the next program, so that no program always follows the same one.
  for ((k = 0; k < count; ++k)); do
    i=$(((run + k) % count))
    line=$(measure "$i") || { echo "${names[i]} failed in run $((run + 1))" >&2; exit 2; }
    echo "${names[i]} $line" >>"$results"
    echo "run $((run + 1)): ${names[i]} $line" >&2
  done
done

# median, lowest and highest of the values read, one a line
stats() {
  sort -n | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.0f %.0f %.0f\n", m, v[1], v[NR] }'
}
field() { # name key
  awk -v name="$1" -v key="$2" '$1 == name { for (f = 2; f <= NF; ++f) { split($f, kv, "="); if (kv[1] == key) print kv[2] } }' "$results"
}

printf '\n%d runs on Xvfb, window 864x496; median (lowest-highest)\n' "$runs"
printf '%-10s %-22s %-22s %-20s %-20s %s\n' program "visible ms" "mapped ms" "RSS visible MB" "RSS settled MB" "helpers MB"
for name in "${names[@]}"; do
  read -r vm vl vh < <(field "$name" visible_ms | stats)
  read -r mm ml mh < <(field "$name" mapped_ms | stats)
  read -r rv rvl rvh < <(field "$name" rss_visible_kb | awk '{ print $1 / 1024 }' | stats)
  read -r rs rsl rsh < <(field "$name" rss_settled_kb | awk '{ print $1 / 1024 }' | stats)
  read -r hm hl hh < <(field "$name" helpers_kb | awk '{ print $1 / 1024 }' | stats)
  printf '%-10s %-22s %-22s %-20s %-20s %s\n' "$name" "$vm ($vl-$vh)" "$mm ($ml-$mh)" "$rv ($rvl-$rvh)" \
    "$rs ($rsl-$rsh)" "$hm ($hl-$hh)"
done

for name in "${names[@]}"; do
  unmaps=$(field "$name" unmaps | awk '{ n += $1 } END { print n + 0 }')
  if ((unmaps > 0)); then
    echo "$name: its window left the screen $unmaps times after it had appeared (in all runs)"
  fi
done

bare=$(field bare visible_ms | stats | cut -d' ' -f1)
tarvel=$(field tarvel visible_ms | stats | cut -d' ' -f1)
ratio=$(awk -v t="$tarvel" -v b="$bare" 'BEGIN { printf "%.2f", t / b }')
if awk -v r="$ratio" 'BEGIN { exit !(r <= 2) }'; then
  echo "tarvel appears in $ratio times the bare window's time: within the goal of 2"
else
  echo "tarvel appears in $ratio times the bare window's time: the goal is 2"
  exit 1
fi
