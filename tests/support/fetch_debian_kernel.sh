#!/usr/bin/env bash
# Puts the Debian kernel at FOLDER/vmlinuz, once for all tests of a build:
# the linux-image package that linux-image-amd64 depends on, fetched with
# apt-get download, and only its /boot/vmlinuz-* taken out of it (the
# modules beside it are not needed to print the version line). Tests run
# side by side: the first fetches, the others wait on the lock.
# Exit 3: the package cannot be fetched here (no network, no apt lists).
set -euo pipefail
folder=$1
mkdir -p "$folder"
exec 9>"$folder/.lock"
flock 9
[ -s "$folder/vmlinuz" ] && exit 0
package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}')
if [ -z "$package" ]; then
  echo "apt knows no linux-image package behind linux-image-amd64" >&2
  exit 3
fi
work=$(mktemp -d "$folder/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && timeout 600 apt-get download -q "$package" >&2); then
  echo "apt-get download $package failed" >&2
  exit 3
fi
dpkg-deb --fsys-tarfile "$work"/*.deb | tar -x -C "$work" --wildcards './boot/vmlinuz-*'
mv "$work"/boot/vmlinuz-* "$folder/vmlinuz.part"
mv "$folder/vmlinuz.part" "$folder/vmlinuz"
