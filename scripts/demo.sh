#!/usr/bin/env bash
# Installs what is missing, builds, makes a demo disk image in a temporary
# folder and runs kavrex on it as HDD#1.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash scripts/make_demo_image.sh "$work/demo.img"
echo "== the drive map"
build/kavrex --hdd "$work/demo.img" --list-drives
echo "== HDD#1's partitions, logical drives included (kavrex view)"
build/kavrex --hdd "$work/demo.img" view
echo "== every partition table of HDD#1 (kavrex viewall)"
build/kavrex --hdd "$work/demo.img" viewall
