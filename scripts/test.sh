#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (all layers), the
# fuzz targets first for a short fixed time each (scripts/fuzz.sh).
# Pass a CTest label to run one layer: scripts/test.sh unit; "fuzz" runs the
# fuzz targets alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
fuzz_seconds=20
args=(--test-dir build --output-on-failure -j "$(nproc)" --timeout 600)
if [ $# -gt 0 ]; then
  if [ "$1" = fuzz ]; then
    exec bash scripts/fuzz.sh "$fuzz_seconds"
  fi
  layers=$(ctest --test-dir build --print-labels | sed -n 's/^  //p')
  if ! grep -qxF -- "$1" <<<"$layers"; then
    echo "scripts/test.sh: no test layer '$1'; the layers are:" $layers fuzz >&2
    exit 2
  fi
  args+=(-L "$1")
else
  bash scripts/fuzz.sh "$fuzz_seconds"
fi
ctest "${args[@]}"
# The fault sweep's counts of runs and faults: its tests print them, and ctest
# keeps what passing tests print in its log only.
grep -h '^fault sweep:' build/Testing/Temporary/LastTest.log || true
