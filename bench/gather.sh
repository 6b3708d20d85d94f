#!/usr/bin/env bash
# Gathering an image set back, beside mcopy of every file of every image
# and cat of the parts (bench/reference-gather.sh): several runs of each,
# interleaved, each output checked byte for byte against the source; prints
# the ratio of the medians of their wall times. No root needed. bench/run.sh
# runs it too.
#   bash bench/gather.sh              five runs of each
#   VANTREL_BENCH_RUNS=9 bash bench/gather.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${VANTREL_BENCH_RUNS:-5}
. bench/common.sh

bench_build vantrel_bench_gather

data=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-gather-XXXXXX")
trap 'rm -rf "$data"' EXIT
bench_offscreen
mkdir "$data/images"
"$bin/vantrel_bench_gather" make "$data/source" "$data/images" >/dev/null
images=$(find "$data/images" -name '*.IMG' | wc -l)

gather_us=() reference_us=()
for ((i = 0; i < runs; i++)); do
  rm -rf "${data:?}/into" "${data:?}/ref" && mkdir "$data/into" "$data/ref"
  gather_us+=("$(timed "$bin/vantrel_bench_gather" gather "$data/images" "$data/into")")
  reference_us+=("$(timed bash "$root/bench/reference-gather.sh" "$data/images" "$data/ref")")
  "$bin/vantrel_bench_gather" compare "$data/source" "$data/into"
  "$bin/vantrel_bench_gather" compare "$data/source" "$data/ref"
done
g=$(median "${gather_us[@]}")
m=$(median "${reference_us[@]}")
r=$(ratio "$g" "$m")
verdict=ok
within "$r" 1.0 || verdict=MISSED
echo "gather: ${r}x mcopy + cat (${g%.*} us vs ${m%.*} us, 403 files on $images images, each checked) (target <= 1.0) $verdict"
[ "$verdict" = ok ]
