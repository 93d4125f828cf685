#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (all layers).
# Pass a CTest label to run one layer: scripts/test.sh unit
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
args=(--test-dir build --output-on-failure -j "$(nproc)" --timeout 600)
if [ $# -gt 0 ]; then
  layers=$(ctest --test-dir build --print-labels | sed -n 's/^  //p')
  if ! grep -qxF -- "$1" <<<"$layers"; then
    echo "scripts/test.sh: no test layer '$1'; the layers are:" $layers >&2
    exit 2
  fi
  args+=(-L "$1")
fi
ctest "${args[@]}"
