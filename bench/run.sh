#!/usr/bin/env bash
# Builds the benchmarks and runs them, one after the other: all of them, or
# the ones named (peers scan_cost: the figures against util-linux).
# Usage: bench/run.sh [build-dir [name ...]]   (default: build, as scripts/setup.sh makes it)
# The figures are only as quiet as the machine: run them on an idle host.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift $(($# > 0 ? 1 : 0))

targets=()
if [ $# -gt 0 ]; then
  for name in "$@"; do
    [ -f "bench/$name.cpp" ] || { echo "bench/run.sh: no benchmark bench/$name.cpp" >&2; exit 2; }
    targets+=("bench_$name")
  done
else
  for source in bench/*.cpp; do
    targets+=("bench_$(basename "$source" .cpp)")
  done
fi

# The build's own output only matters when it fails.
build_log=$(mktemp /tmp/kavrex-bench-build-XXXXXX.log)
trap 'rm -f "$build_log"' EXIT
if ! { cmake -S . -B "$build_dir" && cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"; } \
    >"$build_log" 2>&1; then
  cat "$build_log" >&2
  exit 1
fi

echo "kavrex benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
for target in "${targets[@]}"; do
  echo
  "$build_dir/bench/$target"
done
