#!/bin/bash
# In the udisks test guest, as the unprivileged user: the desktop's disks
# service mounts and unmounts a diskette for the user, and diskettes swapped
# through QEMU's monitor reach it: a file written on the first diskette is
# on it again after a second one was in the drive, and not on the second.
set -euo pipefail
udisks=org.freedesktop.UDisks2
block=/org/freedesktop/UDisks2/block_devices/sda
drive=${VANTREL_DISKETTE_DRIVE:?run this in the guest with run-in-guest.sh --udisks}
images=${VANTREL_GUEST_SHARE:?}/diskettes

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

call() {
  gdbus call --system -d "$udisks" -o "$block" -m "$@"
}

# Waits until udisks reports the diskette labelled $1 in the drive.
await_label() {
  local label=$1 k
  for ((k = 0; k < 150; k++)); do
    if call org.freedesktop.DBus.Properties.Get "$udisks.Block" IdLabel 2>/dev/null | grep -qF "'$label'" &&
      call org.freedesktop.DBus.Properties.Get "$udisks.Block" IdType 2>/dev/null | grep -qF "'vfat'" &&
      gdbus introspect --system -d "$udisks" -o "$block" | grep -qF "$udisks.Filesystem"; then
      return 0
    fi
    sleep 0.1
  done
  fail "udisks never showed the diskette $label"
}

mount_diskette() {
  local out
  out=$(call "$udisks.Filesystem.Mount" "{}") || fail "udisks did not mount the diskette"
  out=${out#*\'}
  printf '%s' "${out%\'*}"
}

unmount_diskette() {
  call "$udisks.Filesystem.Unmount" "{}" >/dev/null || fail "udisks did not unmount the diskette"
  ! grep -q '^/dev/sda ' /proc/mounts || fail "the diskette is still mounted after the unmount"
}

[ "$(id -u)" -ne 0 ] || fail "the test runs as root, not as the unprivileged user"
echo "as $(id -un) ($(id -u))"

mkfs.fat -C -n SMOKE1 "$images/smoke1.img" 1440 >/dev/null
mkfs.fat -C -n SMOKE2 "$images/smoke2.img" 1440 >/dev/null

"$drive" insert "$images/smoke1.img"
await_label SMOKE1
where=$(mount_diskette)
echo "first diskette mounted at $where"
sed 's/\\040/ /g' /proc/mounts | grep -q "^/dev/sda $where vfat .*uid=$(id -u)," ||
  fail "the diskette is not mounted for the user at $where"
echo first >"$where/mark.txt"
unmount_diskette

"$drive" eject
"$drive" insert "$images/smoke2.img"
await_label SMOKE2
where=$(mount_diskette)
echo "second diskette mounted at $where"
[ ! -e "$where/mark.txt" ] || fail "the second diskette shows the first one's file"
unmount_diskette

"$drive" eject
"$drive" insert "$images/smoke1.img"
await_label SMOKE1
where=$(mount_diskette)
[ "$(cat "$where/mark.txt")" = first ] || fail "the first diskette lost its file"
unmount_diskette
echo "mount, unmount and swaps through the monitor work"
