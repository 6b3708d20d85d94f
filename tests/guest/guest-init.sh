#!/bin/sh
# The guest's first process. Loads the kernel modules, makes the host's root
# (shared read-only) the guest's root with a writable layer in memory, mounts
# the writable share of the run at /vantrel-guest, runs its run.sh there as
# root, and ends the guest.
export PATH=/bin
busybox mount -t proc proc /proc
busybox mount -t sysfs sysfs /sys
busybox mount -t devtmpfs dev /dev
for module in $(busybox cat /modules); do
  busybox insmod "/lib/modules/$module" || echo "guest: cannot load $module"
done

fail() {
  echo "guest: $*"
  busybox reboot -f
}

options=trans=virtio,version=9p2000.L,msize=262144
busybox mount -t 9p -o "$options,ro,cache=loose" host /host || fail "cannot mount the host's root"
busybox mount -t tmpfs -o mode=0755 rw /rw
busybox mkdir -p /rw/upper /rw/work
busybox mount -t overlay -o lowerdir=/host,upperdir=/rw/upper,workdir=/rw/work overlay /newroot ||
  fail "cannot lay a writable layer over the host's root"
busybox mkdir -p /newroot/vantrel-guest
busybox mount -t 9p -o "$options" share /newroot/vantrel-guest || fail "cannot mount the run's share"
busybox mount -t proc proc /newroot/proc
busybox mount -t sysfs sysfs /newroot/sys
busybox mount -t devtmpfs dev /newroot/dev
busybox mkdir -p /newroot/dev/pts /newroot/dev/shm
# What udev or systemd would link in /dev (bash's process substitution
# needs /dev/fd).
busybox ln -sf /proc/self/fd /newroot/dev/fd
busybox ln -sf /proc/self/fd/0 /newroot/dev/stdin
busybox ln -sf /proc/self/fd/1 /newroot/dev/stdout
busybox ln -sf /proc/self/fd/2 /newroot/dev/stderr
busybox mount -t devpts devpts /newroot/dev/pts
busybox mount -t tmpfs shm /newroot/dev/shm
busybox mount -t tmpfs -o mode=0755 run /newroot/run

busybox chroot /newroot /bin/bash /vantrel-guest/run.sh
busybox sync
busybox reboot -f
