#!/usr/bin/env bash
# SIGTERM at random moments of a run whose manifest has 120,000 entries,
# 200 runs six at a time: whatever manifest is left has one end row, whole
# rows and no row twice (the signal's handler and the manifest's row thread
# never both write it).
# Usage: manifest_signal_stress.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export LC_ALL=C.UTF-8
runs=${VORN_STRESS_RUNS:-200}

# 120 directories of 1,000 empty files, made once.
python3 - << 'EOF'
import os
for d in range(120):
    folder = f"tree/D{d:03}"
    os.makedirs(folder)
    for f in range(1000):
        open(f"{folder}/F{f:04}.TXT", "w").close()
EOF
keys='x{Down}{Down}{Down}{Down}{Right}{End}n'

# How long a whole run takes, so the signals fall across all of it.
start=$(date +%s%N)
"$vorn" --display none --drive C=tree --keys "$keys" --printer /dev/null --manifest whole.csv \
  > /dev/null 2> stderr || fail "a whole run: $(cat stderr)"
run_ms=$((($(date +%s%N) - start) / 1000000 + 10))
[ "$(grep -c '^entry,' whole.csv)" -eq 120120 ] || fail "a whole run has $(grep -c '^entry,' whole.csv) entries"

# one_run N: a run sent SIGTERM after a random delay; prints what is wrong
# with the manifest it left, if anything.
one_run() {
  local folder="runs/$1"
  mkdir -p "$folder"
  RANDOM=$1
  local delay_ms=$((RANDOM % run_ms))
  "$vorn" --display none --drive C=tree --keys "$keys" --printer /dev/null \
    --manifest "$folder/m.csv" > /dev/null 2> "$folder/stderr" &
  local pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -TERM "$pid" 2> /dev/null
  wait "$pid"
  local status=$?
  local manifest="$folder/m.csv"
  if [ -e "$manifest" ]; then
    local ends torn twice
    ends=$(grep -c '^end,' "$manifest")
    torn=$(awk -F, 'NF != 22' "$manifest" | head -1)
    twice=$(sort "$manifest" | uniq -d | head -1)
    [ "$ends" -eq 1 ] || echo "run $1 (${delay_ms} ms, status $status): $ends end rows"
    [ -z "$torn" ] || echo "run $1 (${delay_ms} ms, status $status): a torn row: $torn"
    [ -z "$twice" ] || echo "run $1 (${delay_ms} ms, status $status): a row twice: $twice"
  fi
  ls -A "$folder" | grep -q '^\.' && echo "run $1: a temporary file was left"
  rm -rf "$folder"
}
export -f one_run
export vorn keys run_ms

seq "$runs" | xargs -P 6 -I{} bash -c 'one_run {}' > problems.txt
while IFS= read -r problem; do
  fail "$problem"
done < problems.txt

finish manifest_signal_stress
