#!/bin/bash
# Both programs of a build, native or cross, against those of a reference
# build (the native release build) over the files named: standard output
# byte for byte, standard error and the exit status must be the same. A
# cross build's programs run under the emulator given, with its options.
#
#   tests/compare_outputs.sh REFERENCE_BUILD BUILD [--emulator='WORDS'] FILE...
#
# Prints one line per difference and a closing count; exits 1 on any.
set -euo pipefail

[ $# -ge 3 ] || { echo "usage: tests/compare_outputs.sh REFERENCE_BUILD BUILD [--emulator='WORDS'] FILE..." >&2; exit 2; }
reference=$1
build=$2
shift 2
emulator=()
if [[ $1 == --emulator=* ]]; then
  read -ra emulator <<<"${1#--emulator=}"
  shift
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one program of one build on a file; leaves its output, its errors and
# its status in $work/SIDE.{out,err,status}.
run() {
  local side=$1 status=0
  shift
  "$@" <"$file" >"$work/$side.out" 2>"$work/$side.err" || status=$?
  echo "$status" >"$work/$side.status"
}

compared=0
differing=0
for file in "$@"; do
  for program in negate tintwrap; do
    run reference "$reference/cmd/negate/$program"
    run build "${emulator[@]}" "$build/cmd/negate/$program"
    compared=$((compared + 1))
    for part in out err status; do
      if ! cmp -s "$work/reference.$part" "$work/build.$part"; then
        echo "differs: $program $file: standard ${part/status/exit status}" >&2
        differing=$((differing + 1))
        break
      fi
    done
  done
done

echo "$build: $compared runs over $# files, $differing differ from $reference"
[ "$differing" -eq 0 ]
