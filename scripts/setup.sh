#!/usr/bin/env bash
# Installs the Debian packages kavrex builds and tests with (only those that
# are missing), then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake nasm libx86emu-dev libncurses-dev libgtest-dev libbenchmark-dev
          qemu-system-x86 seabios fdisk dosfstools mtools syslinux syslinux-common
          scdoc man-db groff-base bash-completion dpkg-dev file
          clang libclang-rt-14-dev
          e2fsprogs mount ntfs-3g tmux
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
cmake --build build -j "$(nproc)"
