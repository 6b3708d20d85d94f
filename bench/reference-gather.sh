#!/usr/bin/env bash
# The gathering's reference: every file of every image in IMAGES copied out
# with mcopy (one call an image) into INTO, then each file in parts joined
# with cat in the order of its parts, under the name its check file gives,
# and the parts, batch and check files removed.
#   reference-gather.sh IMAGES INTO
set -euo pipefail
export MTOOLS_SKIP_CHECK=1
for image in "$1"/*.IMG; do
  mcopy -n -m -i "$image" '::*' "$2/"
done
cd "$2"
for check in *.CRC; do
  [ -e "$check" ] || continue
  stem=${check%.CRC}
  name=$(sed -n 's/^filename=//p' "$check" | tr -d '\r')
  cat "$stem".[0-9][0-9][0-9] >"$name"
  rm -f -- "$stem".[0-9][0-9][0-9] "$stem.BAT" "$check"
done
