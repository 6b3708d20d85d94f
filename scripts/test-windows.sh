#!/usr/bin/env bash
# Cross-builds the logic and the Windows side of the platform with MinGW-w64
# into build-windows/ and runs their tests under Wine (64-bit), in a Wine
# prefix of its own that goes when the script ends. A tmpfs the size of a
# formatted 1.44 MB diskette is mounted and given to Wine as drive a:, so
# mounting needs root, as installing does. No display is needed. mtools for
# Windows is not at hand, so the diskette images the Windows tests read are
# made here by the Linux mtools first.
set -euo pipefail
cd "$(dirname "$0")/.."

# libz-mingw-w64-dev: zlib for Windows, which gives every copy its CRC-32.
packages=(cmake ninja-build googletest g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 mtools)
bash scripts/install-packages.sh "${packages[@]}"

wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build-windows

# The window's files are not cross-built (Qt for Windows is not here), but
# the Windows compiler reads them against Qt's own headers (the Linux
# package's; Qt's headers are the same for every system): a call or header
# Windows lacks, or the Linux platform reached from the window, fails here.
qt_headers=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
if [ -d "$qt_headers/QtWidgets" ]; then
  echo "Checking the window's files with the Windows compiler against Qt's headers"
  qt_includes=()
  for module in "" QtCore QtGui QtWidgets QtHelp QtPrintSupport; do qt_includes+=(-isystem "$qt_headers/$module"); done
  for file in src/main.cpp src/app/window/*.cpp src/platform/qt/*.cpp; do
    x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
      -DQT_NO_KEYWORDS -Isrc "${qt_includes[@]}" "$file"
  done
else
  echo "Qt 6 headers not found (qt6-base-dev, qt6-tools-dev): the window's files are not checked"
fi

work=$(mktemp -d /tmp/vantrel-wine-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
# No .NET and no HTML engine: the tests need neither, and Wine would offer
# to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
diskette=$work/diskette
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  mountpoint -q "$diskette" && umount "$diskette"
  rm -rf "$work"
}
trap cleanup EXIT

echo "Preparing a Wine prefix in $WINEPREFIX"
# Without the 32-bit Wine, wineboot says it cannot start 32-bit helpers; the
# 64-bit prefix is made all the same.
"$wine64" wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
"$wineserver" -w

# The test diskette: a tmpfs with the room and the root-directory entries of
# a formatted 1.44 MB diskette, as drive a:.
mkdir -p "$diskette"
mount -t tmpfs -o size=1457664,nr_inodes=225 vantrel-disk "$diskette"
ln -s "$diskette" "$WINEPREFIX/dosdevices/a:"
export VANTREL_TEST_DISKETTE=a:

# Images made by mtools, for the tests of the FAT reading and the image
# drive: empty.img freshly formatted; filled.img holding five files copied in
# this order, listed in manifest.txt with their sizes and modification times,
# and the free bytes as mdir counts them.
images=$work/images
mkdir -p "$images/source"
with_mtools() { MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LC_ALL=C.UTF-8 "$@"; }
with_mtools mformat -C -f 1440 -i "$images/empty.img" ::
cp "$images/empty.img" "$images/filled.img"
names=("README.TXT" "lower.txt" "A name much longer than thirteen characters.data" "Ünïcode.txt" "zero")
head -c 700 /dev/zero | tr '\0' r >"$images/source/${names[0]}"
printf 'lower case' >"$images/source/${names[1]}"
head -c 5000 /dev/zero | tr '\0' l >"$images/source/${names[2]}"
printf 'accents' >"$images/source/${names[3]}"
: >"$images/source/${names[4]}"
touch -d '2001-02-03 04:05:06' "$images/source/lower.txt"
for name in "${names[@]}"; do
  with_mtools mcopy -m -i "$images/filled.img" "$images/source/$name" "::$name"
  printf '%s\t%s\t%s\n' "$name" "$(stat -c %s "$images/source/$name")" \
    "$(stat -c %Y "$images/source/$name")" >>"$images/manifest.txt"
done
free=$(with_mtools mdir -i "$images/filled.img" :: | sed -n 's/ bytes free//p' | tr -dc 0-9)
printf 'free\t%s\n' "$free" >>"$images/manifest.txt"
export VANTREL_TEST_IMAGES="Z:${images//\//\\}"

failed=()
for test in tests/logic/logic_tests tests/help/help_access_tests \
            tests/platform/windows/vantrel_windows_platform_tests; do
  echo "== $test.exe"
  "$wine64" "build-windows/$test.exe" --gtest_brief=1 || failed+=("$test")
done
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All Windows tests passed."
