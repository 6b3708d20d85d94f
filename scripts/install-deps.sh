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
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
