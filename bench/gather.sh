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

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_SANITIZE=OFF \
  -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=ON >/dev/null
cmake --build build-bench --target vantrel_bench_gather >/dev/null
bin=$root/build-bench/bench

data=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-gather-XXXXXX")
trap 'rm -rf "$data"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$data/xdg}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
mkdir "$data/images"
"$bin/vantrel_bench_gather" make "$data/source" "$data/images" >/dev/null
images=$(find "$data/images" -name '*.IMG' | wc -l)

now() { date +%s%N; }
timed() {
  local start end
  start=$(now)
  "$@" >"$data/out" 2>"$data/err" || {
    cat "$data/err" >&2
    echo "bench/gather.sh: failed: $*" >&2
    exit 1
  }
  end=$(now)
  echo $(((end - start) / 1000))
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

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
r=$(awk -v a="$g" -v b="$m" 'BEGIN { printf "%.2f", a / b }')
verdict=ok
awk -v r="$r" 'BEGIN { exit !(r <= 1.0) }' || verdict=MISSED
echo "gather: ${r}x mcopy + cat (${g%.*} us vs ${m%.*} us, 403 files on $images images, each checked) (target <= 1.0) $verdict"
[ "$verdict" = ok ]
