#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# skipping the work when all are already there.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools libqt6help6 libqt6sql6-sqlite
  libgl-dev libgtest-dev libgmock-dev
  xvfb xauth imagemagick fonts-liberation
  desktop-file-utils appstream
  dpkg-dev file
  libmount-dev mtools dosfstools strace
  # Every copy's CRC-32 (zlib's crc32 and crc32_combine).
  zlib1g-dev
  # The set's contents: label sheets read back from PDF, the text list
  # read by a real DOS, CRC-32s worked out by another program.
  poppler-utils dosbox python3
  # The join batch run by Windows' cmd, as Wine's cmd runs it.
  wine
  # The test guest for a real vfat: QEMU, and what the build makes its
  # initramfs from (busybox, and kmod's modprobe to order the modules).
  qemu-system-x86 busybox kmod
  # The guest's desktop disks service (run from this machine's files): udev,
  # the system bus, polkit, udisks2, and gdbus to talk to them.
  udev dbus polkitd udisks2 libglib2.0-bin
)
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

# The guest's kernel is Debian's linux-image-amd64, which the build downloads
# with apt-get and unpacks into the build folder (never installed: that would
# change what this machine boots). apt must know the package.
if ! apt-cache depends linux-image-amd64 2>/dev/null | grep -q 'Depends: linux-image-'; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -q
fi
