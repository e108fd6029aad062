#!/bin/bash
# Where one run's time goes: samples one program on one bench image with perf
# (the cpu-clock software event, which works where hardware counters do not)
# and prints the share of each library and of the hottest functions. Where
# perf cannot record, callgrind counts instructions instead (much slower:
# give it the small image, and a program built with -DNEGATE_SANDBOX=OFF,
# which it builds itself for the default).
#
#   bench/profile.sh [IMAGE [PROGRAM]]      default: rgb8 and the bench
#                                           preset's negate (bench/run.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=image_set.sh
. "$root/bench/image_set.sh"
image=$bench_images/${1:-rgb8}.png
program=${2:-$root/build/bench/cmd/negate/negate}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if perf record -q -e cpu-clock -F 4000 -o "$work/perf.data" "$program" <"$image" \
  >/dev/null 2>"$work/perf.err"; then
  echo "== share of samples by library"
  perf report -i "$work/perf.data" --stdio --no-children --sort dso 2>/dev/null |
    grep -E '^ +[0-9]' | head -8
  echo "== hottest functions"
  perf report -i "$work/perf.data" --stdio --no-children --sort dso,symbol 2>/dev/null |
    grep -E '^ +[0-9]' | head -25 | cut -c1-150
else
  echo "perf cannot record here ($(tail -1 "$work/perf.err")); using callgrind"
  # valgrind's own system calls would meet the program's sandbox: the default
  # program is taken from a build without one.
  if [ -z "${2:-}" ]; then
    unconfined=$root/build/bench-unconfined
    cmake --preset bench -B "$unconfined" -DNEGATE_SANDBOX=OFF >/dev/null
    cmake --build "$unconfined" --target negate >/dev/null
    program=$unconfined/cmd/negate/negate
  fi
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$program" <"$image" \
    >/dev/null 2>"$work/callgrind.err"
  callgrind_annotate --inclusive=no "$work/callgrind.out" | head -40 | cut -c1-150
fi
