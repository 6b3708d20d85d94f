#!/bin/bash
# A test program killed mid-run, as a test runner's time limit kills it,
# while a tool it started runs on in a process group of its own (the image
# drive's host puts each tool in one): once the program is gone, no process
# it started runs on and no folder it made is left (fakes/TestRunGuard.cpp).
#
#   killed-mid-run.sh SIGNAL PROGRAM [ARG...]
#
# PROGRAM is to start a tool that runs in a folder of its own and does not
# end before it is killed; the tool is known by its working folder, which
# lies in the TMPDIR given to the program.
set -u
signal=$1
shift
tmp=$(mktemp -d /tmp/vantrel-killed-XXXXXX) || exit 1
# The processes whose working folder lies under tmp (a zombie has none).
started() {
  find /proc/[0-9]*/cwd -maxdepth 0 -lname "$tmp/*" 2>/dev/null | cut -d/ -f3
}
# Whatever the check finds, nothing of it stays after it.
trap 'kill -KILL $(started) 2>/dev/null; rm -rf "$tmp"' EXIT

TMPDIR=$tmp "$@" >/dev/null 2>&1 &
program=$!
tools=
for _ in $(seq 200); do
  tools=$(started)
  [ -n "$tools" ] && break
  sleep 0.05
done
[ -n "$tools" ] || { echo "FAILED: the program started no tool"; exit 1; }
echo "running: $(ps -o pid=,pgid=,args= -p "$(echo $tools | tr ' ' ,)")"
kill -"$signal" "$program"
wait "$program" 2>/dev/null
for _ in $(seq 50); do
  left=$(started)
  files=$(cd "$tmp" && ls -A)
  if [ -z "$left$files" ]; then
    echo "killed with SIG$signal: no process and no folder left"
    exit 0
  fi
  sleep 0.1
done
[ -z "$left" ] || echo "FAILED: left running: $(ps -o pid=,pgid=,args= -p "$(echo $left | tr ' ' ,)")"
[ -z "$files" ] || echo "FAILED: left in $tmp: $(cd "$tmp" && find . | head -20)"
exit 1
