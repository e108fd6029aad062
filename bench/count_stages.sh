#!/usr/bin/env bash
# Instruction counts per stage and for the whole run, under qemu-user.
#
#   bench/count_stages.sh ARCH BUILD_DIR [IMAGE...]
#
# ARCH is aarch64 or x86_64 (x86_64 runs with -cpu max), BUILD_DIR a build
# with the benchmark tools (the arm64 preset's, or the bench preset's for
# x86-64), IMAGEs names of the bench image set (default: rgb8 rgba8 rgb16
# small). Each stage of bench/stage_count.cpp is counted once with one run
# and once with none, and the difference printed, in millions. "negate" is
# the whole program on the file; "ratio" is negate over libdeflate level 6
# alone on the same filtered rows; "walk" is the block walk over the rows'
# pieces as the path in pieces compresses them, whose stage_count output is
# the compressed bytes walked. STAGES names the stages to count (default:
# all). INSN_COUNT names the counter (default:
# ../shared/tools/insn-count/insn-count beside the source tree).
set -euo pipefail
arch=${1:?usage: count_stages.sh aarch64|x86_64 BUILD_DIR [IMAGE...]}
build=${2:?usage: count_stages.sh aarch64|x86_64 BUILD_DIR [IMAGE...]}
shift 2
[ $# -gt 0 ] || set -- rgb8 rgba8 rgb16 small
here=$(cd "$(dirname "$0")" && pwd)
count=${INSN_COUNT:-$here/../../shared/tools/insn-count/insn-count}
# shellcheck source-path=SCRIPTDIR source=image_set.sh
. "$here/image_set.sh"
images=$bench_images
read -ra stages <<<"${STAGES:-unfilter inflate decode convert rowfilter compress libdeflate walk encode run}"

instructions() {  # the count of one command, from the counter's last line
  "$count" "$arch" "$@" 2>&1 >/dev/null | sed -n 's/^instructions: //p'
}

stage() {  # image stage: the count of one run less the set-up's
  local file=$images/$1.png
  echo $(($(instructions "$build/bench/stage_count" "$2" "$file" 1) -
    $(instructions "$build/bench/stage_count" "$2" "$file" 0)))
}

millions() { awk -v n="$1" 'BEGIN { printf "%-11.1f", n / 1e6 }'; }

printf '%-11s' image "${stages[@]}" negate ratio
printf '\n'
for image in "$@"; do
  declare -A got=()
  for s in "${stages[@]}"; do got[$s]=$(stage "$image" "$s"); done
  whole=$(instructions "$build/cmd/negate/negate" <"$images/$image.png")
  printf '%-11s' "$image"
  for s in "${stages[@]}"; do millions "${got[$s]}"; done
  millions "$whole"
  awk -v a="$whole" -v b="${got[libdeflate]:-0}" \
    'BEGIN { if (b > 0) printf "%-11.3f\n", a / b; else print "-" }'
  unset got
done
