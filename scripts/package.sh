#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds into build/,
# and has CPack make build/kavrex_VERSION_ARCH.deb. Install it with
#   sudo dpkg -i build/kavrex_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cpack --config build/CPackConfig.cmake -B build >/dev/null
ls build/kavrex_*.deb
