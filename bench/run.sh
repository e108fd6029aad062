#!/bin/bash
# The benchmark: negate and tintwrap against the tools people use for the
# same job, on one core, with hyperfine (wall, user and system time), their
# peak memory and minor page faults; then the compressor-alone floor, a
# process timed beside each of ours, the stage micro-benchmarks, many files
# at once and the huge images, the tables and the chart; last the check of
# every target in bench/targets.py's table, PASS or MISS each. The script's
# exit status is the check's: 0 when every target is met, 1 when one is
# missed.
#
#   bench/run.sh
#
# It builds the bench preset (build/bench). The image set is made by
# bench/make_images.sh when missing and kept in
# ${XDG_CACHE_HOME:-$HOME/.cache}/negate-bench, outside the tree, so that a
# fresh build keeps it. Results go to build/bench-results: table.md and
# batch/batch.md (the tables), summary.md (the README's paragraph),
# benchmark.png (the chart), targets.txt (the check), and the raw figures of
# each image under its name.
#
# Settings from the environment (defaults in brackets):
#   BENCH_DOCS    1 also writes this run's tables into docs/benchmark.md, its
#                 chart to docs/benchmark.png and its summary into README.md;
#                 only with the whole image set [0: the tree is left alone]
#   BENCH_CORE    the one core everything runs on [the last one]
#   BENCH_ROUNDS  rounds of interleaved hyperfine calls, the commands' order
#                 rotated from round to round [3]
#   BENCH_FAST    runs a round of ours and libvips [2]; the slow peers get 1
#   BENCH_IMAGES  the image set [${XDG_CACHE_HOME:-$HOME/.cache}/negate-bench]
#   BENCH_RESULTS where the results go [build/bench-results]
#   BENCH_STAGES  0 skips the Google Benchmark stage micro-benchmarks [1]
#   BENCH_ONLY    a subset of the images, such as "small rgb8" [all]
#   BENCH_NEGATE, BENCH_TINTWRAP  other programs in place of ours [the build's]
#   BENCH_BATCH   0 skips the batch and huge-image section; "only" runs just
#                 that section and checks only the huge images' target [1]
#   BENCH_BATCH_RUNS  runs of each batch command [1]
#   BENCH_BASELINE  a directory with an earlier build's negate and tintwrap:
#                 times a 52 x 52 icon with those and ours side by side, for
#                 the start-up target [unset: not timed]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=image_set.sh
. "$root/bench/image_set.sh"
images=$bench_images
results=${BENCH_RESULTS:-$root/build/bench-results}
core=${BENCH_CORE:-$(($(nproc) - 1))}
rounds=${BENCH_ROUNDS:-3}
fast_runs=${BENCH_FAST:-2}
slow_runs=1
limit_runs=2
build=$root/build/bench
tools=$build/bench
read -ra selected <<<"${BENCH_ONLY:-${bench_image_names[*]}}"
write_docs=${BENCH_DOCS:-0}
# What the tables, the summary and the chart say they measured.
version=$(/usr/bin/python3 "$root/bench/report.py" version)

if [ "$write_docs" = 1 ] && [ "${selected[*]}" != "${bench_image_names[*]}" ]; then
  echo "run.sh: BENCH_DOCS=1 writes the documents from the whole image set, not from BENCH_ONLY" >&2
  exit 2
fi

build_tools() {
  cmake --preset bench -S "$root" >/dev/null
  cmake --build --preset bench >/dev/null
  negate=${BENCH_NEGATE:-$build/cmd/negate/negate}
  tintwrap=${BENCH_TINTWRAP:-$build/cmd/negate/tintwrap}
  local tool
  for tool in "$negate" "$tintwrap" "$tools/deflate_limit" "$tools/decoded_size" \
    "$tools/filtered_rows" "$tools/deflate_rows" "$tools/side_by_side"; do
    [ -x "$tool" ] || { echo "run.sh: $tool was not built" >&2; exit 1; }
  done
}

make_images() {
  local names=("${bench_image_names[@]}" "${bench_huge_names[@]}") name
  for name in "${names[@]}"; do
    [ -f "$images/$name.png" ] && continue
    "$root/bench/make_images.sh" "$images"
    return
  done
  (cd "$images" && sha256sum "${names[@]/%/.png}")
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

# One hyperfine call over a group: every command gets the same runs, and each
# is warmed up right before its own runs. The commands start one further
# along the group in each round, so that none is always first (after a pause,
# when the pages it touches cost the most) or always follows the same one.
hyperfine_group() {
  local json=$1 runs=$2 warmup=$3 round=$4
  shift 4
  local args=() names=("$@") i name
  for ((i = 0; i < ${#names[@]}; i++)); do
    name=${names[(i + round) % ${#names[@]}]}
    args+=(-n "$name" "${command[$name]}")
  done
  # hyperfine's advice on outliers is dropped: a busy machine is expected. So
  # is its doubt about runs under 5 ms, whose shell start it subtracts: the
  # same shell starts every command of a group.
  {
    taskset -c "$core" hyperfine --style none --warmup "$warmup" --runs "$runs" \
      --export-json "$json" "${args[@]}" 2>&1 >/dev/null
  } | { grep -v -e 'Statistical outliers' -e 'took less than 5 ms' -e '^ *$' || true; } >&2
}

# Peak resident memory (KiB) and minor page faults of each command, a line a
# run in $out/NAME.memory. The first run of every command also leaves its
# output file; ours and the peers that the memory targets set beside ours run
# memory_runs times, for a median.
memory_group=(negate tintwrap vips vips-1 netpbm)
memory_runs=3
measure_memory() {
  local out=$1 name run
  for name in "${fast_group[@]}" "${slow_group[@]}"; do memory_run "$out" "$name"; done
  for ((run = 2; run <= memory_runs; run++)); do
    for name in "${memory_group[@]}"; do memory_run "$out" "$name"; done
  done
}

# One run under /usr/bin/time. The timer goes after the command's variable
# assignments and before its program, so that the shell's own memory and
# faults are not counted; a pipeline is timed with the shell that runs it,
# which gives its largest process's peak and the faults of all of them.
memory_run() {
  local out=$1 name=$2 cmd=${command[$2]}
  local timer=(/usr/bin/time -a -f '%M %R' -o "$out/$name.memory")
  if [[ $cmd == *"|"* ]]; then
    taskset -c "$core" "${timer[@]}" bash -c "$cmd"
    return
  fi
  [[ $cmd =~ ^(([A-Z_0-9]+=[^ ]* )*)(.*)$ ]]
  taskset -c "$core" bash -c "${BASH_REMATCH[1]}${timer[*]@Q} ${BASH_REMATCH[3]}"
}

# The floor a run is held to is a process too: bench/deflate_rows, libdeflate
# alone on the rows that the program compressed, timed side by side with the
# program, the two in turn, so that both pay a process's exec, mapping and
# exit (8-13 ms on the photographs, most of a small run). A small run takes a
# few milliseconds (see run_startup) and gets many rounds; a photograph as
# many as hyperfine gives ours.
floor_rounds_small=100
time_floor_process() {
  local in=$1 out=$2 floor_rounds=$3 program
  for program in negate tintwrap; do
    "$tools/filtered_rows" "$out/$program.png" >"$out/$program.rows"
    taskset -c "$core" "$tools/side_by_side" $((rounds * floor_rounds)) "${!program}" "$in" \
      "$tools/deflate_rows" "$out/$program.rows" >"$out/$program.floor"
    rm "$out/$program.rows"
  done
}

bench_image() {
  local name=$1 in=$images/$1.png out=$results/$1 round
  rm -rf "$out"
  mkdir -p "$out"
  define_commands "$in" "$out"
  "$tools/decoded_size" "$in" >"$out/decoded"
  measure_memory "$out"
  for ((round = 1; round <= rounds; round++)); do
    if [ "$name" = small ]; then
      hyperfine_group "$out/round$round-all.json" $((fast_runs * 10)) 3 "$round" \
        "${fast_group[@]}" "${slow_group[@]}"
    else
      hyperfine_group "$out/round$round-fast.json" "$fast_runs" 1 "$round" "${fast_group[@]}"
      time_compressor "$out" "$round"
      hyperfine_group "$out/round$round-slow.json" "$slow_runs" 1 "$round" "${slow_group[@]}"
    fi
  done
  if [ "$name" = small ]; then
    time_compressor "$out" 1
    time_floor_process "$in" "$out" "$floor_rounds_small"
  else
    time_floor_process "$in" "$out" "$fast_runs"
  fi
}

# libdeflate 6 alone on the rows each program compressed, as a call within
# the same rounds as the programs (the stage's own time, for the tables), and
# the sizes of its stream and zlib 6's, which round 1 takes.
time_compressor() {
  local out=$1 round=$2 program zlib
  zlib=$([ "$round" = 1 ] || echo --no-zlib)
  for program in negate tintwrap; do
    # shellcheck disable=SC2086 # $zlib is one option or none
    taskset -c "$core" "$tools/deflate_limit" "$out/$program.png" "$limit_runs" $zlib \
      >"$out/$program.limit$round"
  done
}

# Start-up: a 52 x 52 icon cut from leaves8, each of ours beside the same
# program of an earlier build (BENCH_BASELINE), the two runs of a round in
# the order swapped from the round before. A run takes about 2 ms, too little
# for hyperfine, which subtracts its shell's start; bench/side_by_side starts
# the programs itself. Figures go to $results/startup.
startup_rounds=500
run_startup() {
  local dir=$results/startup program
  [ -n "${BENCH_BASELINE:-}" ] || return 0
  mkdir -p "$dir"
  convert "$images/leaves8.png" -crop 52x52+1000+800 +repage -strip "$dir/icon.png"
  echo "start-up: ours and $BENCH_BASELINE ($(date -u +%H:%M:%S))"
  for program in negate tintwrap; do
    taskset -c "$core" "$tools/side_by_side" $((rounds * startup_rounds)) "${!program}" "$dir/icon.png" \
      "$BENCH_BASELINE/$program" "$dir/icon.png" >"$dir/$program.times"
  done
}

run_stages() {
  rm -f "$results/stages.json"
  [ "${BENCH_STAGES:-1}" = 0 ] && return 0
  BENCH_IMAGES=$images taskset -c "$core" "$tools/stages_bench" \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/stages.json" --benchmark_out_format=json | tee "$results/stages.txt"
}

# Batch and huge images: many files at once on every core, and two images
# whose filtered rows would not fit a 2 GiB address space. Figures go to
# $results/batch/batch.md.
batch_files=64
huge_limit_kib=2097152

# The timed images copied to batch_files files, round-robin.
make_batch_inputs() {
  local in=$1 i name
  rm -rf "$in"
  mkdir -p "$in"
  for ((i = 0; i < batch_files; i++)); do
    name=${bench_image_names[i % ${#bench_image_names[@]}]}
    cp "$images/$name.png" "$in/$(printf %02d "$i")-$name.png"
  done
}

# Seconds for one command over the whole batch, the median of BENCH_BATCH_RUNS.
time_batch() {
  local json=$1 name=$2 cmd=$3
  hyperfine --style none --runs "${BENCH_BATCH_RUNS:-1}" --export-json "$json" \
    --prepare "rm -rf $results/batch/out && mkdir -p $results/batch/out" -n "$name" "$cmd" \
    >/dev/null
  /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
}

# Each tool on every core and on one: xargs -P for ours and libvips (one
# process a file), ImageMagick's mogrify with its own threads over all files.
run_batch() {
  local dir=$results/batch in=$results/batch/in out=$results/batch/out jobs
  jobs=$(nproc)
  mkdir -p "$dir"
  make_batch_inputs "$in"
  local -A all one
  all[negate]="cd $in && ls | xargs -P $jobs -I{} sh -c '$negate < {} > $out/{}'"
  one[negate]="cd $in && ls | taskset -c $core xargs -P 1 -I{} sh -c '$negate < {} > $out/{}'"
  all[vips]="cd $in && ls | xargs -P $jobs -I{} vips invert {} $out/{}"
  one[vips]="cd $in && ls | VIPS_CONCURRENCY=1 taskset -c $core xargs -P 1 -I{} vips invert {} $out/{}"
  all[mogrify]="mogrify -path $out -channel RGB -negate $in/*.png"
  one[mogrify]="MAGICK_THREAD_LIMIT=1 taskset -c $core mogrify -path $out -channel RGB -negate $in/*.png"
  local table=$dir/batch.md name t_all t_one
  {
    echo "Version $version, measured $(date -u '+%Y-%m-%d %H:%M') UTC on $jobs cores."
    echo
    echo "| $batch_files files, $jobs cores | files/s, all cores | files/s, one core | speed-up |"
    echo "|---|--:|--:|--:|"
  } >"$table"
  for name in negate vips mogrify; do
    echo "batch: $name ($(date -u +%H:%M:%S))"
    t_all=$(time_batch "$dir/$name-all.json" "$name" "${all[$name]}")
    t_one=$(time_batch "$dir/$name-one.json" "$name-1" "${one[$name]}")
    awk -v n="$name" -v f="$batch_files" -v a="$t_all" -v o="$t_one" \
      'BEGIN { printf "| %s | %.2f | %.2f | %.1f x |\n", n, f / a, f / o, o / a }' >>"$table"
  done
  run_huge "$table"
  cat "$table"
}

# One run each on one core under a 2 GiB address-space limit. A failed run
# is recorded, with its exit status, for the check.
run_huge() {
  local table=$1 dir=$results/batch name status seconds kib
  {
    echo
    echo "| huge image, one core, ulimit -v $huge_limit_kib | seconds | peak RSS MiB | output bytes |"
    echo "|---|--:|--:|--:|"
  } >>"$table"
  for name in "${bench_huge_names[@]}"; do
    echo "huge: $name ($(date -u +%H:%M:%S))"
    status=0
    (ulimit -v "$huge_limit_kib" && taskset -c "$core" /usr/bin/time -f "%e %M" -o "$dir/$name.time" \
      "$negate" <"$images/$name.png" >"$dir/$name.out.png") || status=$?
    echo "$status" >"$dir/$name.status"
    if [ "$status" = 0 ]; then
      read -r seconds kib <"$dir/$name.time"
      echo "| $name | $seconds | $((kib / 1024)) | $(stat -c %s "$dir/$name.out.png") |" >>"$table"
    else
      echo "| $name | failed, exit status $status | | |" >>"$table"
    fi
  done
}

# Puts a generated part between its markers in a tracked document.
update_document() {
  /usr/bin/python3 "$root/bench/report.py" update "$@"
}

"$root/tools/install-deps" bench
build_tools
mkdir -p "$images" "$results"
make_images
# The check reads whatever the batch and start-up sections left: never an
# earlier run's.
rm -rf "$results/batch" "$results/startup"
if [ "${BENCH_BATCH:-1}" = only ]; then
  run_batch
  [ "$write_docs" = 1 ] && update_document "$root/docs/benchmark.md" "$results/batch/batch.md" batch
  /usr/bin/python3 "$root/bench/report.py" check "$images" "$results" | tee "$results/targets.txt"
  exit
fi
echo "core $core, $rounds rounds: ours and libvips $((rounds * fast_runs)) runs, slow peers $((rounds * slow_runs))"
for name in "${selected[@]}"; do
  echo "benchmarking $name ($(date -u +%H:%M:%S))"
  bench_image "$name"
done
run_startup
run_stages
[ "${BENCH_BATCH:-1}" = 0 ] || run_batch
/usr/bin/python3 "$root/bench/report.py" tables "$images" "$results" "${selected[@]}"
gnuplot -e "data='$results/chart.dat'; output='$results/benchmark.png'; version='$version'" \
  "$root/bench/chart.gp"
if [ "$write_docs" = 1 ]; then
  update_document "$root/docs/benchmark.md" "$results/table.md"
  [ "${BENCH_BATCH:-1}" = 0 ] || update_document "$root/docs/benchmark.md" "$results/batch/batch.md" batch
  update_document "$root/README.md" "$results/summary.md"
  cp "$results/benchmark.png" "$root/docs/benchmark.png"
  echo "written: docs/benchmark.md, docs/benchmark.png, README.md's summary"
fi
echo "tables: $results/table.md, chart: $results/benchmark.png"
# Last, so that a missed target fails the run after everything is written.
/usr/bin/python3 "$root/bench/report.py" check "$images" "$results" "${selected[@]}" |
  tee "$results/targets.txt"
