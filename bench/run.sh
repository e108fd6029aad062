#!/bin/bash
# The benchmark: negate and tintwrap against the tools people use for the
# same job, on one core, with hyperfine; then the compressor-alone limit, the
# stage micro-benchmarks, the tables (build/bench-results/table.md, also put
# into docs/benchmark.md), a summary for README.md, the chart
# (docs/benchmark.png) and PASS/MISS per target.
#
#   bench/run.sh
#
# Settings from the environment (defaults in brackets):
#   BENCH_CORE    the one core everything runs on [the last one]
#   BENCH_ROUNDS  rounds of interleaved hyperfine calls [3]
#   BENCH_FAST    runs a round of ours and libvips [2]; the slow peers get 1
#   BENCH_IMAGES  the image set, made when missing [build/bench-images]
#   BENCH_RESULTS where outputs, JSON and the table go [build/bench-results]
#   BENCH_STAGES  0 skips the Google Benchmark stage micro-benchmarks [1]
#   BENCH_ONLY    a subset of the images, such as "small rgb8" [all]
#   BENCH_NEGATE, BENCH_TINTWRAP  other programs in place of ours [the build's]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
images=${BENCH_IMAGES:-$root/build/bench-images}
results=${BENCH_RESULTS:-$root/build/bench-results}
core=${BENCH_CORE:-$(($(nproc) - 1))}
rounds=${BENCH_ROUNDS:-3}
fast_runs=${BENCH_FAST:-2}
slow_runs=1
limit_runs=2
build=$root/build/release
image_names=(small rgb8 leaves8 rgba8 rgb16 grey8 pal8 adam7)
read -ra selected <<<"${BENCH_ONLY:-${image_names[*]}}"

build_tools() {
  cmake --preset release -DNEGATE_BUILD_BENCH=ON -S "$root" >/dev/null
  cmake --build --preset release >/dev/null
  negate=${BENCH_NEGATE:-$build/cmd/negate/negate}
  tintwrap=${BENCH_TINTWRAP:-$build/cmd/negate/tintwrap}
  local tool
  for tool in "$negate" "$tintwrap" "$build/bench/deflate_limit"; do
    [ -x "$tool" ] || { echo "run.sh: $tool was not built" >&2; exit 1; }
  done
}

make_images() {
  local name
  for name in "${image_names[@]}"; do
    [ -f "$images/$name.png" ] && continue
    "$root/bench/make_images.sh" "$images"
    return
  done
  (cd "$images" && sha256sum "${image_names[@]/%/.png}")
}

# The commands, by name, for one image; each writes its output into $out.
declare -A command
define_commands() {
  local in=$1 out=$2
  command[negate]="$negate < $in > $out/negate.png"
  command[tintwrap]="$tintwrap < $in > $out/tintwrap.png"
  command[imagemagick]="/usr/bin/convert png:- -channel RGB -negate png:- < $in > $out/imagemagick.png"
  command[graphicsmagick]="gm convert png:- -negate png:- < $in > $out/graphicsmagick.png"
  command[vips]="vips invert $in $out/vips.png"
  command[vips-1]="VIPS_CONCURRENCY=1 vips invert $in $out/vips-1.png"
  command[netpbm]="pngtopnm < $in | pnminvert | pnmtopng > $out/netpbm.png"
  command[pillow]="/usr/bin/python3 $root/bench/pillow_invert.py < $in > $out/pillow.png"
}
fast_group=(negate tintwrap vips vips-1)
slow_group=(imagemagick graphicsmagick netpbm pillow)

# One hyperfine call over a group: every command gets the same runs.
hyperfine_group() {
  local json=$1 runs=$2 warmup=$3
  shift 3
  local args=() name
  for name in "$@"; do args+=(-n "$name" "${command[$name]}"); done
  # hyperfine's advice on outliers is dropped: a busy machine is expected.
  {
    taskset -c "$core" hyperfine --style none --warmup "$warmup" --runs "$runs" \
      --export-json "$json" "${args[@]}" 2>&1 >/dev/null
  } | { grep -v -e 'Statistical outliers' -e '^ *$' || true; } >&2
}

# Peak resident memory (KiB) of one run of each command; a pipeline gives its
# largest process. This run also leaves the output file and is the warm-up.
measure_rss() {
  local out=$1 name
  for name in "${fast_group[@]}" "${slow_group[@]}"; do
    taskset -c "$core" /usr/bin/time -f %M -o "$out/$name.rss" bash -c "${command[$name]}"
  done
}

bench_image() {
  local name=$1 in=$images/$1.png out=$results/$1 round
  rm -rf "$out"
  mkdir -p "$out"
  define_commands "$in" "$out"
  measure_rss "$out"
  for ((round = 1; round <= rounds; round++)); do
    if [ "$name" = small ]; then
      hyperfine_group "$out/round$round-all.json" $((fast_runs * 10)) 3 \
        "${fast_group[@]}" "${slow_group[@]}"
    else
      hyperfine_group "$out/round$round-fast.json" "$fast_runs" 0 "${fast_group[@]}"
      time_compressor "$out" "$round"
      hyperfine_group "$out/round$round-slow.json" "$slow_runs" 0 "${slow_group[@]}"
    fi
  done
  [ "$name" = small ] && time_compressor "$out" 1
  return 0
}

# libdeflate 6 alone on the rows each program compressed, within the same
# rounds as the programs; zlib 6 once, for its size.
time_compressor() {
  local out=$1 round=$2 program zlib
  zlib=$([ "$round" = 1 ] || echo --no-zlib)
  for program in negate tintwrap; do
    # shellcheck disable=SC2086 # $zlib is one option or none
    taskset -c "$core" "$build/bench/deflate_limit" "$out/$program.png" "$limit_runs" $zlib \
      >"$out/$program.limit$round"
  done
}

run_stages() {
  [ "${BENCH_STAGES:-1}" = 0 ] && return 0
  [ -x "$build/bench/stages_bench" ] || return 0
  BENCH_IMAGE_DIR=$images taskset -c "$core" "$build/bench/stages_bench" \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/stages.json" --benchmark_out_format=json | tee "$results/stages.txt"
}

"$root/tools/install-deps" bench
build_tools
mkdir -p "$images" "$results"
make_images
echo "core $core, $rounds rounds: ours and libvips $((rounds * fast_runs)) runs, slow peers $((rounds * slow_runs))"
for name in "${selected[@]}"; do
  echo "benchmarking $name ($(date -u +%H:%M:%S))"
  bench_image "$name"
done
run_stages
/usr/bin/python3 "$root/bench/report.py" "$images" "$results" "${selected[@]}" \
  | tee "$results/report.txt"
gnuplot -e "data='$results/chart.dat'; output='$root/docs/benchmark.png'" "$root/bench/chart.gp"
/usr/bin/python3 "$root/bench/report.py" --update "$root/docs/benchmark.md" "$results/table.md"
/usr/bin/python3 "$root/bench/report.py" --update "$root/README.md" "$results/summary.md"
echo "tables: docs/benchmark.md, summary: README.md, chart: docs/benchmark.png"
