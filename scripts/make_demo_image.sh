#!/usr/bin/env bash
# Makes an 8 GiB (sparse) demo disk image: three primary partitions and an extended
# partition holding two logical drives. Usage: make_demo_image.sh IMAGE
set -euo pipefail
image=${1:?usage: make_demo_image.sh IMAGE}
rm -f "$image"
# 8 GiB: the size at which a PC BIOS gives the 255 heads and 63 sectors per
# track that sfdisk records in the entries, so C/H/S reads find the tables.
truncate -s 8G "$image"
sfdisk --quiet --no-reread --no-tell-kernel "$image" <<'TABLE'
label: dos
unit: sectors

start=2048,  size=16384, type=06, bootable
start=18432, size=16384, type=07
start=34816, size=16384, type=0b
start=51200, size=79872, type=05
start=53248, size=20480, type=06
start=75776, size=55296, type=83
TABLE
