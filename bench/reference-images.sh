#!/usr/bin/env bash
# The image run's reference: for each list in LISTS (named like the image,
# a name per line), makes that image in DEST with mformat and copies each
# listed file of SOURCE into it with its own mcopy call, keeping modification
# times, then flushes the folder's file system.
#   reference-images.sh SOURCE DEST LISTS
set -euo pipefail
export MTOOLS_SKIP_CHECK=1
cd "$1"
for list in "$3"/*; do
  image="$2/${list##*/}"
  mformat -C -f 1440 -i "$image" ::
  while IFS= read -r name; do
    mcopy -i "$image" -m -D s -- "$name" "::$name"
  done <"$list"
done
sync -f "$2"
