#!/usr/bin/env bash
# Installs the Debian packages kavrex builds and tests with (only those that
# are missing), then configures and builds into build/. With --tool it
# builds only the kavrex program and its manual page, which is all that
# "cmake --install build" needs; the tests come with a later plain run.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
case "${1-}" in
  "") ;;
  --tool) targets=(--target kavrex kavrex_manual) ;;
  *) echo "usage: $0 [--tool]" >&2; exit 2 ;;
esac

packages=(build-essential cmake nasm libx86emu-dev libncurses-dev libgtest-dev libbenchmark-dev
          qemu-system-x86 seabios fdisk dosfstools mtools syslinux syslinux-common
          scdoc man-db groff-base bash-completion dpkg-dev file
          clang libclang-rt-14-dev
          e2fsprogs mount ntfs-3g tmux grub-pc-bin grub2-common mbr strace
          bochs bochs-term bochsbios vgabios)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  # Waits for another apt or dpkg (a package test, say) instead of failing.
  lock_wait=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${lock_wait[@]}" update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock_wait[@]}" install -y -q "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" "${targets[@]}"
