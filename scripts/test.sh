#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (all layers).
# Pass a CTest label to run one layer: scripts/test.sh unit
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
args=(--test-dir build --output-on-failure -j "$(nproc)" --timeout 600)
[ $# -gt 0 ] && args+=(-L "$1")
ctest "${args[@]}"
