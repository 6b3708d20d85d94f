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
#   diskette-drive.sh monitor CMD    any command of QEMU's human monitor
#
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

case "${1:-}" in
eject) command="eject -f $drive" ;;
insert)
  [ -n "${2:-}" ] || fail "insert needs an image"
  image=$(realpath -m "$2")
  share=${VANTREL_GUEST_SHARE:-/vantrel-guest}
  if [ "${image#"$share"/}" != "$image" ]; then
    [ -f "$image" ] || fail "no image $image"
    image=${VANTREL_GUEST_SHARE_ON_HOST:?}/${image#"$share"/}
  fi
  command="change $drive $image raw"
  ;;
monitor) shift; command="$*" ;;
*) fail "usage: diskette-drive.sh eject | insert IMAGE | monitor COMMAND" ;;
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
printf '{"execute":"human-monitor-command","arguments":{"command-line":%s}}\n' "$(json "$command")" >&3
reply=$(answer) || fail "the monitor does not answer"
case "$reply" in
'{"return": ""}' | '{"return":""}') exit 0 ;;
'{"return"'*)
  # The human monitor's message: an error for eject and change.
  message=${reply#*\"return\": \"}
  message=${message%\"\}}
  printf 'diskette-drive: QEMU: %b\n' "$message" >&2
  exit 1
  ;;
*) echo "diskette-drive: QEMU: $reply" >&2; exit 1 ;;
esac
