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
echo "== V1 installed on HDD#1, powered on in the tool, the menu after the key Down (kavrex --boot)"
echo y | build/kavrex --hdd "$work/demo.img" V1 inst >/dev/null
# Status 5: the menu waits for a key after the last scripted one.
status=0
echo down | build/kavrex --hdd "$work/demo.img" --boot || status=$?
[ "$status" -eq 5 ]
echo "== V2 installed over it, its menu tried in the test mode: Down, then [O] (kavrex quorvane2)"
printf 'y\ny\n' | build/kavrex --hdd "$work/demo.img" inst >/dev/null
echo 'down o' | build/kavrex --hdd "$work/demo.img" quorvane2
