#!/usr/bin/env bash
# kavrex's main job end to end, on a disk image in a temporary folder: a
# backup first, the V2 install, the menu in test mode, a power-on in the
# tool, a boot under SeaBIOS in QEMU (when it is installed), and the restore,
# after which the image is the one it was, byte for byte.
#   bash scripts/demo.sh                  installs what is missing, builds into build/
#   bash scripts/demo.sh --built DIR [--no-qemu]
#                                         uses the kavrex built in DIR (the tests do)
# Every step checks its outcome; the first that fails stops the demo, non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
setup=yes
qemu=yes
while [ $# -gt 0 ]; do
  case "$1" in
    --built) build=${2:?--built needs the build folder}; setup=no; shift 2 ;;
    --no-qemu) qemu=no; shift ;;
    *) echo "usage: scripts/demo.sh [--built DIR] [--no-qemu]" >&2; exit 2 ;;
  esac
done

if [ "$setup" = yes ]; then
  mkdir -p build
  log=build/demo-build.log
  echo "== building kavrex: scripts/setup.sh, its output in $log"
  if ! bash scripts/setup.sh >"$log" 2>&1; then
    tail -n 20 "$log"
    echo "demo: the build failed; the whole output is in $log" >&2
    exit 1
  fi
fi
repo=$(pwd)
build=$(cd "$build" && pwd)
kavrex_binary=$build/kavrex

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

kavrex() { "$kavrex_binary" "$@"; }

fail() {
  echo "demo: $*" >&2
  exit 1
}

# Runs a command line with ANSWERS on standard input, shown as a user would
# type it; its output goes to the screen and to $work/out. Runs of sector
# lines ("0/0/5  write to HDD#1") are folded to their first and last.
# Usage: step ANSWERS EXPECTED_STATUS COMMAND...
step() {
  local answers=$1 expected=$2 status=0
  shift 2
  if [ -n "$answers" ]; then
    echo "\$ printf '${answers//$'\n'/\\n}\\n' | $*"
  else
    echo "\$ $*"
  fi
  if [ -n "$answers" ]; then
    printf '%s\n' "$answers" | "$@" >out 2>&1 || status=$?
  else
    "$@" </dev/null >out 2>&1 || status=$?
  fi
  fold_sector_lines <out
  [ "$status" -eq "$expected" ] || fail "'$*' ended with status $status, not $expected"
}

fold_sector_lines() {
  awk '
    function flush() {
      if (run > 3) { print first; print "[... " run - 2 " more lines like these ...]"; print last }
      else if (run > 0) printf "%s", lines
      run = 0; lines = ""
    }
    /^[0-9]+\/[0-9]+\/[0-9]+  (write|restore) to / {
      if (run == 0) first = $0
      last = $0; lines = lines $0 "\n"; run++; next
    }
    { flush(); print }
    END { flush() }'
}

expect_output() {
  grep -qF -- "$1" out || fail "the output lacks \"$1\""
}

echo "== a 5 GiB sparse disk image: sfdisk partitions it, mkfs.fat formats its FAT partitions"
bash "$repo/scripts/make_demo_image.sh" disk.img
step "" 0 kavrex --hdd disk.img view
original=$(cksum <disk.img)
echo "checksum (cksum) of the image: $original"

echo
echo "== 1. the backup first: the MBR, the extended tables and the rest of the first track"
step y 0 kavrex --hdd disk.img tofile disk.bak
[ -s disk.bak ] || fail "tofile made no backup"
step "" 0 kavrex view disk.bak

echo
echo "== 2. install V2 (--yes answers its questions: ready? and sure?)"
step "" 0 kavrex --hdd disk.img --yes inst
expect_output "0/0/14  write to HDD#1"

echo
echo "== 3. the menu in the test mode (quorvane2), by scripted keys: down; then O, the boot option editor"
step down 0 kavrex --hdd disk.img quorvane2
expect_output "Quorvane IPL Ver 2.01"
step o 0 kavrex --hdd disk.img quorvane2
expect_output "boot option preset"

echo
echo "== 4. power-on in the tool: Return boots the selection (and, as at boot, hides the other primary FAT partition)"
step enter 0 kavrex --hdd disk.img --boot
expect_output "started the boot sector at LBA 2048 of HDD#1 (partition 1)"

echo
if [ "$qemu" = no ]; then
  echo "== 5. (SeaBIOS under QEMU left out: --no-qemu)"
elif ! command -v qemu-system-i386 >/dev/null; then
  echo "== 5. (SeaBIOS under QEMU left out: qemu-system-i386 is not installed)"
else
  echo "== 5. a real BIOS: SeaBIOS under QEMU, headless; the screen it reaches, then Return"
  echo "\$ qemu_screen disk.img 'Quorvane IPL' ret 'not a bootable disk'"
  "$build/tests/demo/qemu_screen" disk.img "Quorvane IPL" ret "not a bootable disk" | cat -s ||
    fail "SeaBIOS did not reach the menu and the partition's boot sector"
  echo "(the FAT boot sector of partition 1 speaks: mkfs.fat made no system disk)"
fi

echo
echo "== 6. undo: restore the backup (--yes: every kind of sector it holds)"
step "" 0 kavrex --hdd disk.img --yes tohdd disk.bak
restored=$(cksum <disk.img)
echo "checksum (cksum) of the image: $restored"
[ "$restored" = "$original" ] || fail "the restored image differs from the original"
echo "== the image is back as it was: its checksum equals the original's"
