#!/bin/bash
# On the host, after a guest test (the udisks runs, the vfat gathering):
# checks the diskette images the runs left in the guest's share with the
# host's own FAT tools (fsck.fat, mtools), not with the kernel the runs
# wrote them through.
#
#   check-diskettes.sh SHARE
#
# Each run left SHARE/runs/NAME/ with source/ (the files it copied) and
# diskettes.txt, one line per image (paths relative to SHARE):
#   fat IMAGE [LABEL]  a clean FAT12 1.44 MB diskette (with that volume
#                      label); its files count into the run's copies
#   fat720 IMAGE [LABEL]  the same for a 720 KB diskette, in its DOS layout
#   zeros IMAGE        a diskette that must still hold nothing but zeros
#   same IMAGE         a disk that must still hold exactly what IMAGE.orig
#                      holds, byte for byte (nothing mounted, formatted or
#                      written on it)
#   ext2 IMAGE FILE    a clean ext2 diskette that still holds the user's
#                      FILE as runs/NAME/kept/FILE holds it; its other
#                      files count into the run's copies
# The copies on a run's "fat" and "ext2" diskettes must be exactly its
# source files, each on one diskette only.
set -uo pipefail
share=${1:?usage: check-diskettes.sh SHARE}
[ -d "$share/runs" ] || { echo "no runs in $share (did the guest test run?)"; exit 1; }
export MTOOLS_SKIP_CHECK=1
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The files taken off a diskette into DIR are the run's copies: each must be
# a source file, the same as its source, on no other diskette.
count_copies() {
  local dir=$1 image=$2 copy base
  for copy in "$dir"/*; do
    [ -f "$copy" ] || continue
    base=$(basename "$copy")
    if [ -n "${seen[$base]:-}" ]; then fail "$name: $base is on ${seen[$base]} and $image"; fi
    seen[$base]=$image
    if [ ! -f "$run/source/$base" ]; then
      fail "$name: $image holds $base, which is no source file"
    elif ! cmp -s "$copy" "$run/source/$base"; then
      fail "$name: $base on $image differs from its source"
    fi
  done
}

for run in "$share"/runs/*/; do
  run=${run%/}
  name=$(basename "$run")
  [ -f "$run/diskettes.txt" ] || { fail "$name: no diskettes.txt"; continue; }
  copies=$(mktemp -d)
  declare -A seen=()
  while read -r kind image label; do
    [ -n "$kind" ] || continue
    file=$share/$image
    [ -f "$file" ] || { fail "$name: no image $image"; continue; }
    case "$kind" in
    zeros)
      cmp -s "$file" <(head -c "$(stat -c %s "$file")" /dev/zero) ||
        fail "$name: $image was written to, though it was to be left alone"
      ;;
    fat | fat720)
      fsck.fat -n "$file" >"$copies/fsck.log" 2>&1 ||
        fail "$name: fsck.fat -n finds faults on $image: $(cat "$copies/fsck.log")"
      info=$(minfo -i "$file" :: 2>&1)
      if [ "$kind" = fat720 ]; then
        # As DOS (and mformat -f 720) lays out a 720 KB diskette.
        for want in 'small size: 1440 sectors' 'sectors per track: 9' 'heads: 2' \
          'media descriptor byte: 0xf9' 'cluster size: 2 sectors' \
          'root directory slots: 112' 'sectors per fat: 3'; do
          grep -q "$want\$" <<<"$info" || fail "$name: $image is not a 720 KB diskette ($want): $info"
        done
        [ "$(stat -c %s "$file")" = 737280 ] || fail "$name: $image is no longer 720 KB"
      else
        grep -q 'small size: 2880 sectors' <<<"$info" && grep -q 'sectors per track: 18' <<<"$info" ||
          fail "$name: $image is not a 1.44 MB diskette: $info"
      fi
      # FAT12 (fewer than 4085 clusters) is what a diskette has.
      [ "$(dd if="$file" bs=1 skip=54 count=5 2>/dev/null | tr -d '\0')" = FAT12 ] ||
        fail "$name: $image is not FAT12"
      if [ -n "$label" ]; then
        got=$(mlabel -i "$file" -s :: 2>/dev/null | sed 's/^ *Volume label is //; s/ *$//')
        [ "$got" = "$label" ] || fail "$name: $image is labelled '$got', not '$label'"
      fi
      mkdir -p "$copies/$image"
      mcopy -n -s -i "$file" '::*' "$copies/$image/" 2>/dev/null
      count_copies "$copies/$image" "$image"
      echo "$name: $image: $(ls "$copies/$image" | wc -l) files, clean"
      ;;
    same)
      cmp -s "$file" "$file.orig" ||
        fail "$name: $image was changed, though nothing was to be done on it"
      ;;
    ext2)
      [ "$(blkid -p -o value -s TYPE "$file" 2>/dev/null)" = ext2 ] ||
        { fail "$name: $image holds no ext2 file system any more"; continue; }
      e2fsck -fn "$file" >"$copies/fsck.log" 2>&1 ||
        fail "$name: e2fsck -fn finds faults on $image: $(cat "$copies/fsck.log")"
      mkdir -p "$copies/$image"
      debugfs -R "rdump / $copies/$image" "$file" >/dev/null 2>&1
      kept=$label
      cmp -s "$copies/$image/$kept" "$run/kept/$kept" || fail "$name: $kept on $image was changed"
      rm -rf "$copies/$image/$kept" "$copies/$image/lost+found"
      count_copies "$copies/$image" "$image"
      echo "$name: $image: ext2, $kept kept, clean"
      ;;
    *) fail "$name: unknown line '$kind $image'" ;;
    esac
  done <"$run/diskettes.txt"
  for source in "$run"/source/*; do
    [ -f "$source" ] || continue
    [ -n "${seen[$(basename "$source")]:-}" ] || fail "$name: $(basename "$source") is on no diskette"
  done
  unset seen
  rm -rf "$copies"
done
((failures == 0)) || { echo "$failures faults"; exit 1; }
echo "all diskettes check out"
