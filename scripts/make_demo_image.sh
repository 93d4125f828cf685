#!/usr/bin/env bash
# Makes a 5 GiB (sparse) demo disk image: sfdisk partitions it (three
# primary partitions and an extended partition holding two logical drives)
# and mkfs.fat formats its three FAT partitions. Usage: make_demo_image.sh IMAGE
set -euo pipefail
image=${1:?usage: make_demo_image.sh IMAGE}
rm -f "$image"
# Above about 4 GiB a PC BIOS gives the 255 heads and 63 sectors per track
# that sfdisk records in the entries, so C/H/S reads find the tables.
truncate -s 5G "$image"
sfdisk --quiet --no-reread --no-tell-kernel "$image" <<'TABLE'
label: dos
unit: sectors

start=2048,   size=131072, type=06, bootable
start=133120, size=262144, type=0c
start=395264, size=131072, type=83
start=526336, size=395264, type=05
start=528384, size=131072, type=06
start=661504, size=260096, type=83
TABLE
# start sector, size in sectors, label; mkfs.fat counts 1 KiB blocks.
format() {
  mkfs.fat -F "$1" -n "$4" --offset "$2" "$image" $(($3 / 2)) >/dev/null 2>&1 ||
    { echo "make_demo_image.sh: mkfs.fat failed on the partition at sector $2" >&2; exit 1; }
}
format 16 2048 131072 DOS
format 32 133120 262144 DATA
format 16 528384 131072 LOGICAL
