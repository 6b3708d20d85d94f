#!/usr/bin/env bash
# Builds the benchmarks in an optimised build of their own (build-bench/),
# writes the benchmark data under /tmp, runs each benchmark beside its
# reference command several times, interleaved, and prints one ratio per line
# with its target (medians of whole-process wall times). Needs root: the copy
# run mounts tmpfs diskettes.
#   bash bench/run.sh                 five runs of each
#   VANTREL_BENCH_RUNS=9 bash bench/run.sh
#   VANTREL_BENCH_KEEP=1 bash bench/run.sh    keep the data (path printed)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${VANTREL_BENCH_RUNS:-5}
. bench/common.sh

if [ "$(id -u)" -ne 0 ]; then
  echo "bench/run.sh: the copy run mounts tmpfs diskettes and needs root" >&2
  exit 1
fi

echo "Building into build-bench/ (Release) ..."
bench_build vantrel_bench_data vantrel_bench_scan vantrel_bench_copy vantrel_bench_images \
  vantrel_bench_gather

data=$(mktemp -d /tmp/vantrel-bench-XXXXXX)
cleanup() {
  for m in "$data/drive" "$data/ref"; do
    mountpoint -q "$m" 2>/dev/null && umount -l "$m"
  done
  if [ -n "${VANTREL_BENCH_KEEP:-}" ]; then
    echo "data kept in $data"
  else
    rm -rf "$data"
  fi
}
trap cleanup EXIT

echo "Writing the data into $data ..."
"$bin/vantrel_bench_data" scan "$data/scan"
"$bin/vantrel_bench_data" copy "$data/copy"
mkdir "$data/drive" "$data/ref"
bench_offscreen

value() { awk -v key="$1" '$1 == key { print $2 }' "$data/out"; }

failed=0
report() {  # name, ratio text, ratio, target, unit text
  local verdict=ok
  within "$3" "$4" || { verdict=MISSED; failed=1; }
  printf '%s: %s (target <= %s%s) %s\n' "$1" "$2" "$4" "${5:-}" "$verdict"
}

find_cmd=(find "$data/scan" -maxdepth 1 -type f -size -1440001c)

echo "Scan, mask keystroke and memory: $runs runs each ..."
# One untimed round brings the directory into the cache for both.
"${find_cmd[@]}" >/dev/null
"$bin/vantrel_bench_scan" scan "$data/scan" >/dev/null 2>&1
expected=$("${find_cmd[@]}" | wc -l)
find_us=() scan_us=() key_ms=() empty_kib=() scan_kib=()
for ((i = 0; i < runs; i++)); do
  find_us+=("$(timed "${find_cmd[@]}")")
  scan_us+=("$(timed "$bin/vantrel_bench_scan" scan "$data/scan")")
  [ "$(value files)" = "$expected" ] || {
    echo "bench/run.sh: the window counts $(value files) files, find $expected" >&2
    exit 1
  }
  scan_kib+=("$(value peak_kib)")
  timed "$bin/vantrel_bench_scan" mask "$data/scan" >/dev/null
  key_ms+=("$(value keystroke_ms)")
  timed "$bin/vantrel_bench_scan" empty "$data/scan" >/dev/null
  empty_kib+=("$(value peak_kib)")
done
find_m=$(median "${find_us[@]}")
scan_m=$(median "${scan_us[@]}")
key_m=$(median "${key_ms[@]}")
r=$(ratio "$scan_m" "$find_m")
report scan "${r}x find -maxdepth 1 -size -1440001c (${scan_m%.*} us vs ${find_m%.*} us, $expected of 100000 files listed)" "$r" 1.2
r=$(ratio "$(awk -v k="$key_m" 'BEGIN { print k * 1000 }')" "$find_m")
report "mask keystroke" "${r}x find (${key_m} ms holding the window)" "$r" 1.5
grow=$(awk -v s="$(median "${scan_kib[@]}")" -v e="$(median "${empty_kib[@]}")" \
  'BEGIN { printf "%.1f", (s - e) / 1024 }')
report memory "+${grow} MB peak over the empty window, 100000 files" "$grow" 20 " MB"

echo "Copy run: $runs runs each ..."
mount -t tmpfs -o size=512m vantrel-bench-ref "$data/ref"
copy_us=() cp_us=()
diskettes=
for ((i = 0; i < runs; i++)); do
  copy_us+=("$(timed "$bin/vantrel_bench_copy" "$data/copy" "$data/drive")")
  [ "$(value files)" = 20000 ] || { echo "bench/run.sh: the run copied $(value files)" >&2; exit 1; }
  diskettes=$(value diskettes)
  if [ ! -d "$data/lists" ]; then
    # The same files, in directory order, cut into as many parts as the
    # run used diskettes: one list per directory of the reference copy.
    mkdir "$data/lists"
    (cd "$data/copy" && find . -maxdepth 1 -type f -printf '%f\n') >"$data/all"
    split -n "l/$diskettes" -d -a 4 "$data/all" "$data/lists/"
  fi
  rm -rf "${data:?}/ref/"*
  cp_us+=("$(timed bash "$root/bench/reference-copy.sh" "$data/copy" "$data/ref" "$data/lists")")
  [ "$(find "$data/ref" -type f | wc -l)" = 20000 ] || { echo "bench/run.sh: cp copied too few" >&2; exit 1; }
done
copy_m=$(median "${copy_us[@]}")
cp_m=$(median "${cp_us[@]}")
r=$(ratio "$copy_m" "$cp_m")
report "copy run" "${r}x cp -p + sync -f (${copy_m%.*} us vs ${cp_m%.*} us, 20000 files on $diskettes diskettes, a CRC-32 of each)" "$r" 1.0

echo "Copy run onto diskette images: $runs runs each ..."
# 2,000 of the copy run's small files, through the window onto images,
# beside mformat for each image and one mcopy per file into the image the
# run chose for it.
mkdir "$data/images-src"
(cd "$data/copy" && find . -maxdepth 1 -type f -printf '%f\n' | sort | awk 'NR <= 2000' |
  xargs -d '\n' cp -p -t "$data/images-src" --)
image_us=() mcopy_us=()
images=
for ((i = 0; i < runs; i++)); do
  rm -rf "${data:?}/images" "${data:?}/imgref" "${data:?}/imglists"
  mkdir "$data/images" "$data/imgref"
  image_us+=("$(timed "$bin/vantrel_bench_images" run "$data/images-src" "$data/images")")
  [ "$(value files)" = 2000 ] || { echo "bench/run.sh: the image run copied $(value files)" >&2; exit 1; }
  images=$(value images)
  "$bin/vantrel_bench_images" lists "$data/images" "$data/imglists"
  mcopy_us+=("$(timed bash "$root/bench/reference-images.sh" "$data/images-src" "$data/imgref" "$data/imglists")")
  [ "$(find "$data/imgref" -type f | wc -l)" = "$images" ] || { echo "bench/run.sh: mformat made too few images" >&2; exit 1; }
done
image_m=$(median "${image_us[@]}")
mcopy_m=$(median "${mcopy_us[@]}")
r=$(ratio "$image_m" "$mcopy_m")
report "image run" "${r}x mformat + one mcopy a file (${image_m%.*} us vs ${mcopy_m%.*} us, 2000 files on $images images, a CRC-32 of each)" "$r" 1.0

echo "Sync calls of one copy run, counted by strace ..."
# Every call that makes written data reach the medium: on a real diskette
# each one sends the head to the FAT and the root directory and back.
sync_calls=fsync,fdatasync,syncfs,sync,sync_file_range
strace -f --seccomp-bpf -c -e trace=$sync_calls -o "$data/strace" \
  "$bin/vantrel_bench_copy" "$data/copy" "$data/drive" >"$data/out" 2>"$data/err" || {
  cat "$data/err" >&2
  echo "bench/run.sh: the copy run under strace failed" >&2
  exit 1
}
diskettes=$(value diskettes)
syncs=$(awk '$NF ~ /^(fsync|fdatasync|syncfs|sync|sync_file_range)$/ { n += $4 } END { print n + 0 }' \
  "$data/strace")
r=$(ratio "$syncs" "$diskettes")
report "sync calls" "${r} per diskette ($syncs on $diskettes diskettes)" "$r" 1

echo "Once, for information: the tree moved to the directory from the program ..."
move_us=$(timed "$bin/vantrel_bench_scan" move "$data/scan")
echo "scan after the program moves the tree: $(ratio "$move_us" "$find_m")x find (no target; see README)"

echo "Gathering an image set back: $runs runs each ..."
# The set's images read through the program's own FAT reading, each file
# checked and the parts joined, beside mcopy of every image and cat.
gather_line=$(VANTREL_BENCH_RUNS=$runs bash "$root/bench/gather.sh") || failed=1
echo "$gather_line"

if ((failed)); then
  echo "bench/run.sh: a target was MISSED (see the lines above)"
else
  echo "bench/run.sh: every target met"
fi
exit "$failed"
