# shellcheck shell=bash
# What the benchmark scripts share, sourced by them: the optimised build of
# their own (build-bench/), the offscreen display the window benchmarks
# need, and wall times and their medians. Timed output goes to $data/out.

# Builds the targets given into build-bench/ (Release) and sets bin.
bench_build() {
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_SANITIZE=OFF \
    -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=ON >/dev/null
  cmake --build build-bench --target "$@" >/dev/null
  # shellcheck disable=SC2034 # for the script that sources this
  bin=$PWD/build-bench/bench
}

# The window runs offscreen; Qt wants a runtime folder of its own.
bench_offscreen() {
  export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$data/xdg}
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

now() { date +%s%N; }
# Wall time of a command in microseconds; its output goes to $data/out.
timed() {
  local start end
  start=$(now)
  "$@" >"$data/out" 2>"$data/err" || {
    cat "$data/err" >&2
    echo "bench/$(basename "$0"): failed: $*" >&2
    exit 1
  }
  end=$(now)
  echo $(((end - start) / 1000))
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
within() { awk -v r="$1" -v t="$2" 'BEGIN { exit !(r <= t) }'; }
