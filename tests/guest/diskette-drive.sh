#!/bin/bash
# In the test guest: takes the diskette out of the USB diskette drive, or
# puts one in, through QEMU's monitor (the virtio serial port
# vantrel.monitor), as a user swapping diskettes would; waits for QEMU's
# answer.
#
#   diskette-drive.sh eject          take the diskette out (even a locked,
#                                    mounted one)
#   diskette-drive.sh insert IMAGE   put in the diskette image IMAGE: a file
#                                    in the guest's share (VANTREL_GUEST_SHARE,
#                                    made there e.g. with mkfs.fat -C), or a
#                                    path on the host
#   diskette-drive.sh unplug         unplug the diskette drive from USB
#   diskette-drive.sh plug [IMAGE]   plug it in again (serial VANTRELFDD, as
#                                    run-in-guest.sh made it), with the
#                                    diskette IMAGE in it or empty
#   diskette-drive.sh attach-disk IMAGE
#                                    plug in another removable USB disk
#                                    (serial OTHERDISK) holding IMAGE
#   diskette-drive.sh detach-disk    unplug that disk
#   diskette-drive.sh monitor CMD    any command of QEMU's human monitor
#
# An IMAGE is a file in the guest's share (VANTREL_GUEST_SHARE, made there
# e.g. with mkfs.fat -C) or a path on the host.
# Exits 0 when QEMU did it, 1 with QEMU's message when it refused, 2 when
# the monitor does not answer.
set -uo pipefail
drive=d0

fail() {
  echo "diskette-drive: $*" >&2
  exit 2
}

port=/dev/virtio-ports/vantrel.monitor
if [ ! -e "$port" ]; then
  for name in /sys/class/virtio-ports/*/name; do
    [ "$(cat "$name" 2>/dev/null)" = vantrel.monitor ] || continue
    port=/dev/$(basename "$(dirname "$name")")
  done
fi
[ -c "$port" ] || fail "no monitor port (is the guest run with --udisks?)"

# An image's path as QEMU on the host sees it.
host_path() {
  local image share
  image=$(realpath -m "$1")
  share=${VANTREL_GUEST_SHARE:-/vantrel-guest}
  if [ "${image#"$share"/}" != "$image" ]; then
    [ -f "$image" ] || fail "no image $image"
    image=${VANTREL_GUEST_SHARE_ON_HOST:?}/${image#"$share"/}
  fi
  printf '%s' "$image"
}

# The commands for QEMU's human monitor, one a line; each must succeed.
commands=()
case "${1:-}" in
eject) commands=("eject -f $drive") ;;
insert)
  [ -n "${2:-}" ] || fail "insert needs an image"
  commands=("change $drive $(host_path "$2") raw")
  ;;
unplug) commands=("device_del diskdrive") ;;
plug)
  medium=""
  [ -z "${2:-}" ] || medium=",file=$(host_path "$2"),format=raw"
  commands=("drive_add 0 if=none,id=$drive$medium"
    "device_add usb-storage,bus=usb.0,drive=$drive,removable=on,id=diskdrive,serial=VANTRELFDD")
  ;;
attach-disk)
  [ -n "${2:-}" ] || fail "attach-disk needs an image"
  commands=("drive_add 0 if=none,id=other,file=$(host_path "$2"),format=raw"
    "device_add usb-storage,bus=usb.0,drive=other,removable=on,id=otherdisk,serial=OTHERDISK")
  ;;
detach-disk) commands=("device_del otherdisk") ;;
monitor) shift; commands=("$*") ;;
*) fail "usage: diskette-drive.sh eject | insert IMAGE | unplug | plug [IMAGE] | attach-disk IMAGE | detach-disk | monitor COMMAND" ;;
esac

# One user of the port at a time.
exec 9>"/tmp/.vantrel-monitor.lock" && flock 9
exec 3<>"$port" || fail "cannot open $port"

json() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  printf '"%s"' "$s"
}

# Reads QMP's lines until the answer to the last request, skipping the
# greeting and events; prints the answer.
answer() {
  local line
  while IFS= read -r -t 20 line <&3; do
    line=${line%$'\r'}
    case "$line" in
    '{"return"'* | '{"error"'*) printf '%s\n' "$line"; return 0 ;;
    esac
  done
  return 1
}

# The monitor's connection lasts the whole run: the first caller ends its
# capabilities negotiation, later ones get an error for it, both fine.
printf '{"execute":"qmp_capabilities"}\n' >&3
answer >/dev/null || fail "the monitor does not answer"
for command in "${commands[@]}"; do
  printf '{"execute":"human-monitor-command","arguments":{"command-line":%s}}\n' "$(json "$command")" >&3
  reply=$(answer) || fail "the monitor does not answer"
  case "$reply" in
  # drive_add says OK; the other commands say nothing when they work.
  '{"return": ""}' | '{"return":""}' | '{"return": "OK\r\n"}' | '{"return":"OK\r\n"}') ;;
  '{"return"'*)
    # The human monitor's message: an error.
    message=${reply#*\"return\": \"}
    message=${message%\"\}}
    printf 'diskette-drive: QEMU: %s: %b\n' "$command" "$message" >&2
    exit 1
    ;;
  *) echo "diskette-drive: QEMU: $command: $reply" >&2; exit 1 ;;
  esac
done
