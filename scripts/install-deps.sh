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
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
