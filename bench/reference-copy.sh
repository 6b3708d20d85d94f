#!/usr/bin/env bash
# The copy run's reference: copies the files of SOURCE with cp into one new
# directory under DEST per list in LISTS (a name per line), keeping
# modification times, and flushes each directory's file system (syncfs)
# before the next, as the run flushes each diskette before its prompt.
#   reference-copy.sh SOURCE DEST LISTS
set -euo pipefail
cd "$1"
for list in "$3"/*; do
  dir="$2/${list##*/}"
  mkdir "$dir"
  xargs -d '\n' -a "$list" cp -p -t "$dir" --
  sync -f "$dir"
done
