#!/bin/bash
# In the test guest, as root: brings up the desktop's disks service the way
# a desktop starts it (udev, the system bus, polkit, udisksd), with an
# unprivileged user who may mount, unmount and format removable media, then
# runs the command as that user (as root with --root).
#
#   guest-udisks.sh [--root] [--floppy] [--no-udisksd] -- COMMAND [ARG...]
#
# --floppy tags the USB diskette drive (serial VANTRELFDD; no other USB
# disk) as a diskette drive (ID_DRIVE_FLOPPY), as udev tags a real USB
# floppy drive. --no-udisksd leaves the disks service out
# (the system bus cannot start it either), as on a machine without udisks2.
# The user is VANTREL_GUEST_USER (ann by default), made here with the first
# free uid from 1000 on; the daemons' output goes to udisks-logs/ in the
# share. QEMU's monitor (for diskette-drive.sh) is the virtio serial port
# vantrel.monitor, given to the user.
set -uo pipefail
asRoot=0 floppy=0 service=1
while (($#)); do
  case "$1" in
  --root) asRoot=1; shift ;;
  --no-udisksd) service=0; shift ;;
  --floppy) floppy=1; shift ;;
  --) shift; break ;;
  *) echo "guest-udisks: unknown option $1" >&2; exit 125 ;;
  esac
done

share=${VANTREL_GUEST_SHARE:-/vantrel-guest}
logs=$share/udisks-logs
mkdir -p "$logs"
user=${VANTREL_GUEST_USER:-ann}
export VANTREL_GUEST_USER=$user

cannot() {
  echo "guest-udisks: $*" >&2
  exit 125
}

if ! getent passwd "$user" >/dev/null; then
  uid=1000
  while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
  echo "$user:x:$uid:$uid:Test user:/home/$user:/bin/bash" >>/etc/passwd
  echo "$user:x:$uid:" >>/etc/group
  echo "$user:!:19000:0:99999:7:::" >>/etc/shadow
fi
uid=$(id -u "$user") gid=$(id -g "$user")
mkdir -p "/home/$user" "/run/user/$uid"
chown "$uid:$gid" "/home/$user" "/run/user/$uid"
chmod 0700 "/run/user/$uid"

# Without a login session polkit asks an administrator for everything; the
# user may mount and unmount (filesystem-mount*) and format (modify-device)
# removable media, as the active session's user may on a desktop.
cat >/etc/polkit-1/rules.d/50-vantrel-test-user.rules <<RULES
polkit.addRule(function(action, subject) {
    if (subject.user == "$user") {
        polkit.log("vantrel test user asks for " + action.id);
        if (action.id == "org.freedesktop.udisks2.filesystem-mount" ||
            action.id == "org.freedesktop.udisks2.modify-device")
            return polkit.Result.YES;
    }
});
RULES

if ((floppy)); then
  cat >/etc/udev/rules.d/61-vantrel-diskette-drive.rules <<'RULES'
SUBSYSTEM=="block", ENV{DEVTYPE}=="disk", ENV{ID_BUS}=="usb", ENV{ID_SERIAL_SHORT}=="VANTRELFDD", ENV{ID_DRIVE_FLOPPY}="1"
RULES
fi

# udev in the guest's chroot does nothing unless told it may.
export SYSTEMD_IGNORE_CHROOT=1
mkdir -p /run/udev /run/dbus
/lib/systemd/systemd-udevd --daemon >"$logs/udevd.log" 2>&1 || cannot "systemd-udevd did not start"
udevadm trigger --action=add --subsystem-match=block --subsystem-match=virtio-ports
udevadm settle --timeout=30 || cannot "udev did not settle"
# Without systemd the system bus would start udisksd itself at the first
# call to it.
((service)) || rm -f /usr/share/dbus-1/system-services/org.freedesktop.UDisks2.service
dbus-daemon --system --fork >"$logs/dbus.log" 2>&1 || cannot "the system bus did not start"
/usr/lib/polkit-1/polkitd >"$logs/polkitd.log" 2>&1 &
if ((service)); then
  /usr/libexec/udisks2/udisksd >"$logs/udisksd.log" 2>&1 &
  gdbus wait --system --timeout 60 org.freedesktop.UDisks2 ||
    cannot "udisksd did not come on the system bus (see $logs)"
fi
gdbus wait --system --timeout 30 org.freedesktop.PolicyKit1 ||
  cannot "polkitd did not come on the system bus (see $logs)"

monitor=$(readlink -f /dev/virtio-ports/vantrel.monitor 2>/dev/null) && [ -c "$monitor" ] &&
  chown "$uid:$gid" "$monitor"
chmod 0777 "$share"
[ -d "$share/diskettes" ] && chmod 1777 "$share/diskettes"

if ((asRoot)); then
  "$@"
  exit
fi
exec setpriv --reuid="$uid" --regid="$gid" --init-groups \
  env HOME="/home/$user" USER="$user" LOGNAME="$user" XDG_RUNTIME_DIR="/run/user/$uid" "$@"
