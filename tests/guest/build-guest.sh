#!/usr/bin/env bash
# Builds a small Linux guest for tests that need a kernel driver the host
# cannot load (a real vfat): Debian's kernel, downloaded with apt-get and
# unpacked here rather than installed, and an initramfs of busybox and the
# kernel modules the guest needs, loaded in the order modprobe gives.
#
#   build-guest.sh OUTDIR [MODULE...]
#
# More kernel modules than the guest's own may be named (for other devices,
# such as usb_storage and sd_mod).
#
# Leaves OUTDIR/vmlinux, OUTDIR/initramfs.cpio, OUTDIR/kernel-version and,
# last, OUTDIR/guest.stamp.
# Where something is missing (no kernel package to download, no busybox),
# it writes the reason to OUTDIR/unavailable and ends without error, so the
# build goes on and the guest's tests fail with that reason; the next build
# tries again.
set -euo pipefail
out=$(realpath -m "$1")
here=$(dirname "$(realpath "$0")")
mkdir -p "$out"
rm -f "$out/unavailable" "$out/guest.stamp"

unavailable() {
  echo "$*" >"$out/unavailable"
  echo "guest not built: $*" >&2
  exit 0
}

# The kernel modules of the guest: disks and the host's files over virtio,
# the overlay that makes the host's read-only root writable in the guest,
# FAT with its character sets, loop devices, a removable USB disk (the USB
# host controller, USB storage, SCSI disks), the virtio serial port that
# reaches QEMU's monitor, and ext4, which mounts ext2 diskettes (Debian's
# kernel has no ext2 module of its own).
modules=(virtio_pci 9pnet_virtio 9p virtio_blk overlay vfat nls_cp437 nls_ascii nls_utf8
  nls_iso8859-1 loop xhci_pci usb_storage sd_mod virtio_console ext4 "${@:2}")

for tool in apt-get apt-cache dpkg-deb depmod modprobe xz busybox; do
  command -v "$tool" >/dev/null ||
    unavailable "$tool is missing (install it with: bash scripts/install-deps.sh)"
done
busybox=$(command -v busybox)

# The versioned kernel package that linux-image-amd64 stands for.
package=$(apt-cache depends linux-image-amd64 2>/dev/null |
  sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -n1)
[ -n "$package" ] ||
  unavailable "apt knows no linux-image-amd64 package (run apt-get update, or bash scripts/install-deps.sh)"
version=${package#linux-image-}

if [ -f "$out/vmlinux" ] && [ -f "$out/initramfs.cpio" ] &&
  [ "$(cat "$out/kernel-version" 2>/dev/null)" = "$version" ] &&
  [ "$(cat "$out/modules" 2>/dev/null)" = "${modules[*]}" ] &&
  [ "$out/initramfs.cpio" -nt "$here/guest-init.sh" ] &&
  [ "$out/initramfs.cpio" -nt "$0" ]; then
  touch "$out/guest.stamp"
  exit 0
fi

work="$out/work"
rm -rf "$work"
mkdir -p "$work/deb"
trap 'rm -rf "$work"' EXIT
(cd "$work/deb" && apt-get download "$package" >/dev/null 2>"$work/apt.log") ||
  unavailable "cannot download $package: $(tail -n1 "$work/apt.log")"
dpkg-deb -x "$work"/deb/*.deb "$work/kernel"

# The packed kernel holds an XZ stream; unpacked, it is an ELF image that
# QEMU boots directly, and sooner.
vmlinuz="$work/kernel/boot/vmlinuz-$version"
offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | head -n1 | cut -d: -f1)
[ -n "$offset" ] || unavailable "$vmlinuz holds no XZ-packed kernel"
tail -c +"$((offset + 1))" "$vmlinuz" | xz -dc --single-stream >"$work/vmlinux" 2>/dev/null || true
[ "$(head -c4 "$work/vmlinux" | od -An -c | tr -d ' ')" = '177ELF' ] ||
  unavailable "the kernel in $package could not be unpacked"

depmod -b "$work/kernel" "$version"
root="$work/initramfs"
mkdir -p "$root"/{bin,dev,proc,sys,host,rw,newroot,lib/modules}
: >"$root/modules"
declare -A seen=()
for module in "${modules[@]}"; do
  modprobe -d "$work/kernel" -S "$version" --show-depends "$module" >/dev/null 2>&1 ||
    unavailable "$package has no kernel module $module"
  while read -r verb path _; do
    [ "$verb" = insmod ] || continue
    [ -n "${seen[$path]:-}" ] && continue
    seen[$path]=1
    cp "$path" "$root/lib/modules/"
    basename "$path" >>"$root/modules"
  done < <(modprobe -d "$work/kernel" -S "$version" --show-depends "$module")
done

cp "$busybox" "$root/bin/busybox"
# A busybox built against shared libraries brings them along.
for lib in $(ldd "$busybox" 2>/dev/null | grep -o '/[^ ]*'); do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
ln -s busybox "$root/bin/sh"
install -m 0755 "$here/guest-init.sh" "$root/init"
(cd "$root" && find . | busybox cpio -o -H newc >"$work/initramfs.cpio" 2>/dev/null)

mv "$work/vmlinux" "$out/vmlinux"
mv "$work/initramfs.cpio" "$out/initramfs.cpio"
echo "$version" >"$out/kernel-version"
echo "${modules[*]}" >"$out/modules"
touch "$out/guest.stamp"
