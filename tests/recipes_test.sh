#!/usr/bin/env bash
# The README's recipes for replacing a file and for many files, run as a user
# would paste them. Each is taken from the text at test time (the in-place
# one from the manual pages too), so the text and this test cannot drift
# apart. The ssh recipe runs against two real sshd servers, each a host of
# its own in a network namespace, one of them sharing the caller's home
# directory as NFS or a cluster's login nodes do; where that fails at any
# step (no root, or a chroot whose / is no mount point, where `ip netns add`
# works and `ip -n` does not), the two listen on loopback ports of their own.
#
#   tests/recipes_test.sh PROGRAM_DIR README MANUAL_PAGE...
#
# PROGRAM_DIR holds the negate and tintwrap to run. Exits 77, which CTest
# counts as skipped, when a tool that the recipes need is missing
# (tools/install-deps recipes installs them all) or when sshd runs neither
# way.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 PROGRAM_DIR README MANUAL_PAGE..." >&2; exit 2; }
program_dir=$(cd "$1" && pwd)
readme=$(realpath "$2")
shift 2
manual_pages=()
for page in "$@"; do manual_pages+=("$(realpath "$page")"); done
source_dir=$(cd "$(dirname "$0")/.." && pwd)

skip() {
  echo "skipped: $* (tools/install-deps recipes installs what the recipes need)"
  exit 77
}
for tool in parallel rsync ssh ssh-keygen sha256sum timeout; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
sshd=/usr/sbin/sshd
[ -x "$sshd" ] || skip "no $sshd (openssh-server)"

scratch=$(mktemp -d /tmp/recipes_test.XXXXXX)
namespaces=()
servers=()
# Stops the sshd servers and deletes the namespaces made so far.
stop_hosts() {
  local server namespace
  for server in "${servers[@]}"; do kill "$server" 2>/dev/null || true; done
  wait
  for namespace in "${namespaces[@]}"; do ip netns delete "$namespace" 2>/dev/null || true; done
  servers=()
  namespaces=()
}
cleanup() {
  stop_hosts
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# --- The recipes, from the text -------------------------------------------

# The indented code blocks of a Markdown file, each ended by a NUL.
markdown_blocks() {
  awk '/^    / { block = block substr($0, 5) "\n"; next }
       { if (block != "") printf "%s%c", block, 0; block = "" }
       END { if (block != "") printf "%s%c", block, 0 }' "$1"
}

# The example blocks of a manual page (.EX to .EE), unescaped, each ended by
# a NUL.
manual_blocks() {
  awk '/^\.EX/ { inside = 1; block = ""; next }
       /^\.EE/ { inside = 0; gsub(/\\-/, "-", block); gsub(/\\e/, "\\", block); printf "%s%c", block, 0; next }
       inside { block = block $0 "\n" }' "$1"
}

# The one block that contains $2, from the blocks that command $1 prints;
# the test stops when there is not exactly one.
recipe() {
  local lister=$1 has=$2 block found=()
  while IFS= read -r -d '' block; do
    [[ $block != *"$has"* ]] || found+=("$block")
  done < <($lister)
  if [ ${#found[@]} -ne 1 ]; then
    echo "FAILED: ${#found[@]} code blocks of $lister contain \"$has\", not one" >&2
    exit 1
  fi
  printf '%s' "${found[0]}"
}

# --- The inputs and what a local run gives for each -----------------------

jpeg_bytes() { printf '\377\330\377\340\000\020JFIF\000\001\001\000\000\001\000\001\000\000\377\331'; }

# Every name that a shell or a remote command line could split or expand.
# shellcheck disable=SC2016 # the $ is part of the name
good_names=("plain.png" "two words.png" "it's.png" $'line\nbreak.png' 'a "b" $HOME.png')
good_sources=(docs/sample.png tests/data/pngsuite/basn2c08.png tests/data/pngsuite/basn6a08.png
  tests/data/pngsuite/basi0g08.png tests/data/pngsuite/basn3p04.png)
bad_names=("cut short.png" "really a jpeg.png" "empty.png")
skipped_name="photo.jpg"

make_inputs() {
  local dir=$1 i
  mkdir -p "$dir"
  for i in "${!good_names[@]}"; do cp "$source_dir/${good_sources[i]}" "$dir/${good_names[i]}"; done
  head -c 300 "$source_dir/docs/sample.png" > "$dir/${bad_names[0]}"
  jpeg_bytes > "$dir/${bad_names[1]}"
  : > "$dir/${bad_names[2]}"
  jpeg_bytes > "$dir/$skipped_name"
}

# expected/PROGRAM/N.{out,err,status}: a local run on input N of all_names.
all_names=("${good_names[@]}" "${bad_names[@]}")
make_inputs "$scratch/originals"
for program in negate tintwrap; do
  mkdir -p "$scratch/expected/$program"
  for i in "${!all_names[@]}"; do
    status=0
    "$program_dir/$program" < "$scratch/originals/${all_names[i]}" \
      > "$scratch/expected/$program/$i.out" 2> "$scratch/expected/$program/$i.err" || status=$?
    echo "$status" > "$scratch/expected/$program/$i.status"
  done
done
good_count=${#good_names[@]}

# The checksums of every input, in one text; a missing input changes it.
checksums() {
  (cd "$1" && sha256sum -- "${all_names[@]}" "$skipped_name" 2>&1) || true
}

# Every file under $1, relative to it and sorted, each ended by a NUL.
files_under() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z); }

# --- Running a recipe ------------------------------------------------------

bindir=$scratch/bin
mkdir -p "$bindir"
ln -s "$program_dir/negate" "$program_dir/tintwrap" "$bindir/"

# Every file under $1 with its checksum, sorted, parallel's ~/.parallel aside.
snapshot() {
  (cd "$1" && find . -path ./.parallel -prune -o -type f -print0 | LC_ALL=C sort -z |
    xargs -0 -r sha256sum --)
}

# Runs the recipe $2 with bash in directory $1, the programs on PATH and a
# home of the test's own; the status goes to $1.status, standard error to
# $1.err.
run_recipe() {
  local dir=$1 text=$2 status=0
  (cd "$dir" && HOME=$scratch/home PATH=$bindir:$PATH timeout 300 bash -c "$text") \
    > "$dir.out" 2> "$dir.err" || status=$?
  echo "$status" > "$dir.status"
}

# The block that the recipe prints on standard error for a failed input:
# its name, and the program's report as a local run gives it.
failure_block() {
  local shown=$1 program=$2 index=$3
  printf '%s failed:\n%s\n' "$shown" "$(cat "$scratch/expected/$program/$index.err")"
}

# Checks a many-file recipe's run in $home: inputs unchanged, each result
# the bytes of a local run, each failure named with its report and without
# output, the status, and no file beyond these. $2 is the path of a result
# relative to $home for input name $3; $4 is the exit status expected.
check_many() {
  local label=$1 result_of=$2 want_status=$3 home=$scratch/home i name result expected_files=()
  [ "$(checksums "$home/photos")" = "$(checksums "$scratch/originals")" ] ||
    fail "$label: the inputs changed: $(checksums "$home/photos" | head -c 2000)"
  for i in "${!all_names[@]}"; do
    name=${all_names[i]}
    result=$($result_of "$name")
    if [ "$i" -lt "$good_count" ]; then
      expected_files+=("./$result")
      cmp -s "$home/$result" "$scratch/expected/negate/$i.out" ||
        fail "$label: $result is not what negate gives for photos/$name"
    else
      [ ! -e "$home/$result" ] || fail "$label: the failed photos/$name left $result"
      grep -qzF -- "$(failure_block "photos/$name" negate "$i")" "$home.err" ||
        fail "$label: photos/$name is not named with its report; standard error: $(cat "$home.err")"
    fi
  done
  [ "$(cat "$home.status")" = "$want_status" ] ||
    fail "$label: exit status $(cat "$home.status"), not $want_status; standard error: $(cat "$home.err")"
  for name in "${all_names[@]}" "$skipped_name"; do expected_files+=("./photos/$name"); done
  [ "$(files_under "$home" | tr '\0' '|')" = "$(printf '%s\0' "${expected_files[@]}" | LC_ALL=C sort -z | tr '\0' '|')" ] ||
    fail "$label: other files than the inputs and results: $(files_under "$home" | tr '\0' '|')"
}

in_negated() { printf 'negated/%s' "$1"; }

# A many-file recipe from a fresh home holding photos/ and nothing else.
run_many() {
  rm -rf "${scratch:?}/home"
  mkdir -p "$scratch/home"
  make_inputs "$scratch/home/photos"
  run_again "$@"
}

# A many-file recipe in the home as it is.
run_again() {
  local label=$1 text=$2 result_of=$3 want_status=$4
  run_recipe "$scratch/home" "$text"
  # parallel keeps what it learnt of each login in ~/.parallel/tmp/sshlogin/;
  # anything else there is a job's directory that was left behind.
  if [ -d "$scratch/home/.parallel" ]; then
    [ -z "$(find "$scratch/home/.parallel" -type f ! -path '*/tmp/sshlogin/*')" ] ||
      fail "$label: left in ~/.parallel: $(find "$scratch/home/.parallel" -type f)"
    rm -rf "$scratch/home/.parallel"
  fi
  check_many "$label" "$result_of" "$want_status"
  echo "recipe $label: ran"
}

# The in-place recipe on every input, as x.png in a directory of its own.
check_in_place() {
  local label=$1 text=$2 program=$3 i dir
  for i in "${!all_names[@]}"; do
    dir=$scratch/in-place/$program-$i
    mkdir -p "$dir"
    cp "$scratch/originals/${all_names[i]}" "$dir/x.png"
    run_recipe "$dir" "$text"
    [ "$(files_under "$dir" | tr '\0' ' ')" = "./x.png " ] || fail "$label: left $(files_under "$dir")"
    if [ "$i" -lt "$good_count" ]; then
      [ "$(cat "$dir.status")" = 0 ] || fail "$label: status $(cat "$dir.status") for ${all_names[i]}"
      cmp -s "$dir/x.png" "$scratch/expected/$program/$i.out" ||
        fail "$label: x.png is not the result for ${all_names[i]}"
    else
      [ "$(cat "$dir.status")" != 0 ] || fail "$label: status 0 although $program failed on ${all_names[i]}"
      cmp -s "$dir/x.png" "$scratch/originals/${all_names[i]}" || fail "$label: the failed run changed x.png"
      cmp -s "$dir.err" "$scratch/expected/$program/$i.err" ||
        fail "$label: the report for ${all_names[i]} is not the program's: $(cat "$dir.err")"
    fi
  done
  echo "recipe $label: ran"
}

# --- Two ssh hosts ----------------------------------------------------------

# host1 shares the caller's home, host2 has one of its own. Each session
# starts in its home with the programs on PATH; sshd sets HOME from the
# password database, which the test must not touch, so each server sets it.
ssh-keygen -q -t ed25519 -N '' -C recipes-test -f "$scratch/host_key"
ssh-keygen -q -t ed25519 -N '' -C recipes-test -f "$scratch/client_key"
cp "$scratch/client_key.pub" "$scratch/authorized_keys"
echo "recipes-test-host $(cat "$scratch/host_key.pub")" > "$scratch/known_hosts"
user=$(id -un)
mkdir -p "$scratch/host2-home"

# Which host ran each remote job: the remote PATH starts with a negate that
# notes its host and then is the real one.
mkdir -p "$scratch/remote-bin"
cat > "$scratch/remote-bin/negate" <<EOF
#!/bin/sh
echo "\$RECIPES_TEST_HOST" >> "$scratch/remote-runs"
exec "$program_dir/negate" "\$@"
EOF
chmod +x "$scratch/remote-bin/negate"

write_sshd_config() {
  local host=$1 address=$2 port=$3 home=$4
  cat > "$scratch/$host.sshd_config" <<EOF
ListenAddress $address:$port
HostKey $scratch/host_key
PidFile $scratch/$host.pid
AuthorizedKeysFile $scratch/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
MaxStartups 100
LogLevel ERROR
SetEnv HOME=$home RECIPES_TEST_HOST=$host PATH=$scratch/remote-bin:$bindir:/usr/local/bin:/usr/bin:/bin
ForceCommand cd "\$HOME" && exec "\$SHELL" -c "\$SSH_ORIGINAL_COMMAND"
EOF
  cat >> "$scratch/ssh_config" <<EOF
Host $host
  HostName $address
  Port $port
EOF
}

# Starts sshd for $1 through the command words after it; true once it
# answers.
start_sshd() {
  local host=$1
  shift
  "$@" "$sshd" -D -e -f "$scratch/$host.sshd_config" 2>> "$scratch/$host.log" &
  servers+=($!)
  for _ in $(seq 50); do
    ssh -F "$scratch/ssh_config" "$host" true 2>/dev/null && return 0
    kill -0 $! 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# What every ssh of the test uses, before the hosts that write_sshd_config
# adds; no host sets these.
write_ssh_config() {
  cat > "$scratch/ssh_config" <<EOF
Host *
  User $user
  IdentityFile $scratch/client_key
  IdentitiesOnly yes
  HostKeyAlias recipes-test-host
  UserKnownHostsFile $scratch/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
  LogLevel ERROR
EOF
}

# The two hosts, each in a network namespace of its own with an address on
# a veth pair to this one, brought up, and its sshd answering there: every
# step that the test needs, so that any of them failing leaves the loopback
# servers to try. False at the first step that fails.
hosts_in_namespaces() {
  [ "$(id -u)" -eq 0 ] || { echo "not root" >&2; return 1; }
  local n=0 host namespace link
  local prefix=$((($$ % 60000) / 250 + 1)) # one /24 of the link-local range per run
  for host in host1 host2; do
    namespace=recipes$$-$host
    link=r$$$host
    ip netns add "$namespace" || return 1
    namespaces+=("$namespace")
    ip link add "$link" type veth peer name eth0 netns "$namespace" || return 1
    ip addr add "169.254.$prefix.$((n * 4 + 1))/30" dev "$link" || return 1
    ip link set "$link" up || return 1
    ip -n "$namespace" addr add "169.254.$prefix.$((n * 4 + 2))/30" dev eth0 || return 1
    ip -n "$namespace" link set eth0 up || return 1
    ip -n "$namespace" link set lo up || return 1
    n=$((n + 1))
  done
  write_ssh_config
  write_sshd_config host1 "169.254.$prefix.2" 22 "$scratch/home"
  write_sshd_config host2 "169.254.$prefix.6" 22 "$scratch/host2-home"
  start_sshd host1 ip netns exec "recipes$$-host1" || { cat "$scratch/host1.log" >&2; return 1; }
  start_sshd host2 ip netns exec "recipes$$-host2" || { cat "$scratch/host2.log" >&2; return 1; }
}

# The two hosts as sshd servers on loopback ports of their own.
hosts_on_loopback() {
  local port=$((20000 + $$ % 20000))
  rm -f "$scratch/host1.log" "$scratch/host2.log"
  write_ssh_config
  write_sshd_config host1 127.0.0.1 "$port" "$scratch/home"
  write_sshd_config host2 127.0.0.1 "$((port + 1))" "$scratch/host2-home"
  start_sshd host1 || return 1
  start_sshd host2
}

# A root sshd needs its privilege-separation directory, which only the
# system's service makes.
[ "$(id -u)" -ne 0 ] || [ -d /run/sshd ] || mkdir -m 0755 /run/sshd
mkdir -p "$scratch/home"
if hosts_in_namespaces 2> "$scratch/namespaces.log"; then
  mode="two hosts in network namespaces"
else
  why=$(tr '\n' ' ' < "$scratch/namespaces.log")
  stop_hosts
  hosts_on_loopback ||
    skip "sshd runs neither in network namespaces (${why% }) nor on loopback ports: $(cat "$scratch"/host*.log)"
  mode="two sshd on loopback ports, since network namespaces failed: ${why% }"
fi
echo "ssh: $mode, host1 sharing the caller's home"

# --- The recipes -------------------------------------------------------------

readme_blocks() { markdown_blocks "$readme"; }
check_in_place "in place (README)" "$(recipe readme_blocks x.png.new)" negate
for page in "${manual_pages[@]}"; do
  program=$(basename "$page" .1)
  page_blocks() { manual_blocks "$page"; }
  check_in_place "in place ($program.1)" "$(recipe page_blocks x.png.new)" "$program"
done

bad_count=${#bad_names[@]}
run_many xargs "$(recipe readme_blocks 'xargs -0')" in_negated 123
run_many parallel "$(recipe readme_blocks "parallel -0 'report=")" in_negated "$bad_count"

# The README's hosts become the test's two.
ssh_text=$(recipe readme_blocks --sshlogin | sed -E 's/--sshlogin [^ ]+/--sshlogin 2\/host1,2\/host2/')
export PARALLEL_SSH="ssh -F $scratch/ssh_config"
# Both hosts ran jobs, and host2 has nothing left of them.
check_remote_runs() {
  local label=$1 host
  for host in host1 host2; do
    grep -qx "$host" "$scratch/remote-runs" || fail "$label: no job ran on $host"
  done
  [ -z "$(ls -A "$scratch/host2-home")" ] || fail "$label: --cleanup left $(ls -A "$scratch/host2-home") on host2"
}
: > "$scratch/remote-runs"
run_many "parallel over ssh" "$ssh_text" in_negated "$bad_count"
check_remote_runs "parallel over ssh"
# Run again over its own results, it finds the same inputs, writes the same
# bytes and makes no new file.
first_run=$(snapshot "$scratch/home")
: > "$scratch/remote-runs"
run_again "parallel over ssh, again" "$ssh_text" in_negated "$bad_count"
check_remote_runs "parallel over ssh, again"
[ "$(snapshot "$scratch/home")" = "$first_run" ] ||
  fail "parallel over ssh, again: the second run changed $(diff <(echo "$first_run") <(snapshot "$scratch/home") | head -c 2000)"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "every recipe kept its inputs, gave a local run's bytes and named each failure"
