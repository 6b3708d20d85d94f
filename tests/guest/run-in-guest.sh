#!/usr/bin/env bash
# Runs one command (a test program) as root in a QEMU guest built by
# build-guest.sh, with blank disks attached, and gives back its output and
# exit status.
#
#   run-in-guest.sh --guest DIR --work DIR [--disks N] [--disk-bytes B]
#                   [--timeout SECONDS] [--append KERNEL-ARGS] [--qemu ARG]...
#                   [--udisks [--diskette empty|blank|fat] [--floppy] [--root]
#                             [--no-udisksd]]
#                   -- COMMAND [ARG...]
#
# --append adds to the kernel's command line; each --qemu adds one argument
# to QEMU's (other devices, such as a removable USB drive, or a monitor).
#
# --udisks gives the guest a desktop's disks service: a USB diskette drive
# (a removable USB disk, QEMU's drive d0, /dev/sda in the guest, with the
# serial VANTRELFDD), the real
# udev, system bus, polkitd and udisksd (guest-udisks.sh), and runs the
# command as the unprivileged user VANTREL_GUEST_USER (ann), who may mount,
# unmount and format removable media; --root runs it as root instead. The
# drive starts empty, or with a diskette of zeros (blank) or a FAT 1.44 MB
# diskette (fat); --floppy tags it as a diskette drive (ID_DRIVE_FLOPPY);
# --no-udisksd leaves udisksd out (the rest is there).
# The command swaps diskettes with diskette-drive.sh (VANTREL_DISKETTE_DRIVE
# names it) through QEMU's monitor; diskette images go in diskettes/ of the
# share, writable by the user.
#
# The guest sees the host's whole file system read-only, with a writable
# layer in its memory (what it writes there is lost), so programs built on
# the host run unchanged. The disks are blank files in the work folder,
# attached as /dev/vda, /dev/vdb, ...; the command finds their names in
# VANTREL_GUEST_DISKS. The work folder is shared writable with the guest at
# /vantrel-guest: the command may leave results there (VANTREL_GUEST_SHARE
# names it in the guest, VANTREL_GUEST_SHARE_ON_HOST on the host). The
# command starts in the current folder, with the sanitizer, GoogleTest, Qt
# and VANTREL variables of this environment.
#
# Exits with the command's exit status; with 125 when the guest could not
# run it, saying why.
set -euo pipefail

guest="" work="" disks=0 diskBytes=1474560 timeout=600 append=""
extra=() udisks=0 diskette=empty udisksOptions=()
while (($#)); do
  case "$1" in
  --guest) guest=$2; shift 2 ;;
  --work) work=$2; shift 2 ;;
  --disks) disks=$2; shift 2 ;;
  --disk-bytes) diskBytes=$2; shift 2 ;;
  --timeout) timeout=$2; shift 2 ;;
  --append) append=" $2"; shift 2 ;;
  --qemu) extra+=("$2"); shift 2 ;;
  --udisks) udisks=1; shift ;;
  --diskette) diskette=$2; shift 2 ;;
  --floppy) udisksOptions+=(--floppy); shift ;;
  --root) udisksOptions+=(--root); shift ;;
  --no-udisksd) udisksOptions+=(--no-udisksd); shift ;;
  --) shift; break ;;
  *) echo "run-in-guest: unknown option $1" >&2; exit 125 ;;
  esac
done
(($#)) || { echo "run-in-guest: no command given" >&2; exit 125; }

cannot() {
  echo "run-in-guest: cannot run the test in a guest: $*" >&2
  exit 125
}

[ -n "$guest" ] && [ -n "$work" ] || cannot "--guest and --work are needed"
if [ -f "$guest/unavailable" ]; then cannot "$(cat "$guest/unavailable")"; fi
[ -f "$guest/vmlinux" ] && [ -f "$guest/initramfs.cpio" ] ||
  cannot "no guest kernel in $guest (it is made by the build: cmake --build)"
qemu=$(command -v qemu-system-x86_64) ||
  cannot "qemu-system-x86_64 is missing (install it with: bash scripts/install-deps.sh)"

work=$(realpath -m "$work")
here=$(dirname "$(realpath "$0")")
rm -rf "$work"
mkdir -p "$work"

drives=()
names=()
for ((k = 0; k < disks; k++)); do
  letter=$(printf "\\x$(printf %x $((97 + k)))")
  truncate -s "$diskBytes" "$work/disk$((k + 1)).img"
  drives+=(-drive "file=$work/disk$((k + 1)).img,format=raw,if=virtio,cache=unsafe")
  names+=("/dev/vd$letter")
done

monitorDir=""
if ((udisks)); then
  # The diskette drive: a removable USB disk on QEMU's drive d0, its images
  # in the share so that the guest can make more. diskette-drive.sh plugs
  # it in again with the same options (serial VANTRELFDD).
  mkdir -m 1777 "$work/diskettes"
  medium=()
  case "$diskette" in
  empty) ;;
  blank | fat)
    truncate -s 1474560 "$work/diskettes/first.img"
    if [ "$diskette" = fat ]; then
      mkfs.fat -C "$work/diskettes/first.img.new" 1440 >/dev/null 2>&1 ||
        cannot "mkfs.fat is missing (install it with: bash scripts/install-deps.sh)"
      mv "$work/diskettes/first.img.new" "$work/diskettes/first.img"
    fi
    medium=("file=$work/diskettes/first.img,format=raw")
    ;;
  *) cannot "--diskette takes empty, blank or fat" ;;
  esac
  # QEMU's monitor (QMP) reaches the guest's virtio serial port
  # vantrel.monitor: the monitor listens on a socket that the port's own
  # character device connects to. A socket's path must be short.
  monitorDir=$(mktemp -d /tmp/vantrel-monitor.XXXXXX)
  trap 'rm -rf "$monitorDir"' EXIT
  extra+=(
    -device qemu-xhci,id=usb
    -drive "if=none,id=d0${medium:+,${medium[0]}}"
    -device usb-storage,bus=usb.0,drive=d0,removable=on,id=diskdrive,serial=VANTRELFDD
    -chardev "socket,id=monitor,path=$monitorDir/m,server=on,wait=off"
    -mon chardev=monitor,mode=control
    -chardev "socket,id=monitorport,path=$monitorDir/m"
    -device virtio-serial-pci
    -device virtserialport,chardev=monitorport,name=vantrel.monitor)
  append+=" usb_storage.delay_use=0 block.events_dfl_poll_msecs=2000"
fi

{
  echo "#!/bin/bash"
  echo "# Written by run-in-guest.sh: what the guest runs."
  while IFS= read -r name; do
    printf 'export %s=%q\n' "$name" "${!name}"
  done < <(compgen -e | grep -E '^(ASAN_|LSAN_|UBSAN_|GTEST_|QT_|VANTREL_)' || true)
  printf 'export PATH=%q HOME=/root LANG=C.UTF-8\n' "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
  printf 'export VANTREL_GUEST_DISKS=%q\n' "${names[*]}"
  printf 'export VANTREL_GUEST_SHARE=/vantrel-guest VANTREL_GUEST_SHARE_ON_HOST=%q\n' "$work"
  printf 'cd %q || exit 125\n' "$PWD"
  if ((udisks)); then
    printf 'export VANTREL_DISKETTE_DRIVE=%q\n' "$here/diskette-drive.sh"
    printf '%q ' bash "$here/guest-udisks.sh" "${udisksOptions[@]}" --
  fi
  printf '%q ' "$@"
  echo '>/vantrel-guest/output 2>&1'
  echo 'echo $? >/vantrel-guest/status'
} >"$work/run.sh"

status=0
timeout --foreground -k 5 "$timeout" "$qemu" \
  -M pc,accel=tcg -cpu max -smp 1 -m 1024 -nodefaults -display none -no-reboot \
  -kernel "$guest/vmlinux" -initrd "$guest/initramfs.cpio" \
  -append "console=ttyS0 quiet panic=-1 mitigations=off pci=noacpi$append" \
  -serial "file:$work/console.log" \
  -fsdev local,id=host,path=/,readonly=on,security_model=none,multidevs=remap \
  -device virtio-9p-pci,fsdev=host,mount_tag=host \
  -fsdev "local,id=share,path=$work,security_model=none" \
  -device virtio-9p-pci,fsdev=share,mount_tag=share \
  "${drives[@]}" "${extra[@]}" >"$work/qemu.log" 2>&1 || status=$?

[ -f "$work/output" ] && cat "$work/output"
if [ ! -f "$work/status" ]; then
  echo "--- guest console ---" >&2
  tail -n 40 "$work/console.log" >&2 || true
  cat "$work/qemu.log" >&2 || true
  if ((status == 124)); then cannot "the guest did not finish within $timeout seconds"; fi
  cannot "the guest ended without running the command (QEMU exit status $status)"
fi
exit "$(cat "$work/status")"
