#!/usr/bin/env bash
# The record at its edges never replaces a good manifest with a worse one
# and never hangs: a FIFO no program reads as the manifest or the verify
# report (refused at once); --verify X --manifest X ended early, by the key
# script and by SIGTERM (X kept whole, X.incomplete beside it, both named);
# a manifest through a symbolic link (the target written, the link and the
# target's mode kept); standard output as the manifest, a pipe or a file
# (written directly); SIGKILL during the walk (no temporary file left).
# Runs are held mid-walk by a printer command that never reads.
# Usage: record_faults.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
check="$here/manifest_check.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export LC_ALL=C.UTF-8

# A tree whose printout fills a pipe: 20 directories of 150 files.
mkdir tree
for d in $(seq 100 119); do
  mkdir "tree/D$d"
  (cd "tree/D$d" && touch $(seq -f 'F%g.TXT' 1 150))
done
no_pauses='x{Down}{Down}{Down}{Down}{Right}{End}n'

# run [OPTIONS...]: a whole headless run of the tree; status in $status.
run() {
  timeout -s KILL 30 "$vorn" --display none --drive C=tree --keys "$no_pauses" "$@" \
    > /dev/null 2> stderr
  status=$?
}

# held [OPTIONS...]: the same run in the background, held mid-walk by a
# printer that never reads; its PID in $pid once it is held.
held() {
  "$vorn" --display none --drive C=tree --keys "$no_pauses" --printer '|exec sleep 4' "$@" \
    > /dev/null 2> stderr &
  pid=$!
  sleep 0.5
}

# ended PID: waits for it (killed after 10 s); its status in $status.
ended() {
  for _ in $(seq 100); do
    kill -0 "$1" 2> /dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2> /dev/null
  wait "$1" 2> /dev/null
  status=$?
}

# now_ms: the monotonic-enough wall clock in milliseconds.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

run --printer out.prn --manifest good.csv
[ "$status" -eq 0 ] || fail "the first manifest: status $status: $(cat stderr)"
cp good.csv good.copy

# FIFOs no program reads: refused at once with a clear message.
mkfifo fifo.csv report.fifo
for case in "2|--manifest fifo.csv|vorn: cannot write the manifest to $work/fifo.csv: no program is reading the FIFO" \
  "1|--verify good.csv --verify-report report.fifo|vorn: verify report not written: $work/report.fifo: no program is reading the FIFO"; do
  IFS='|' read -r expected options message <<< "$case"
  read -r -a words <<< "$options"
  start=$(now_ms)
  run --printer out.prn "${words[@]}"
  took=$(($(now_ms) - start))
  [ "$status" -eq "$expected" ] || fail "$options: status $status, not $expected: $(cat stderr)"
  grep -qxF -- "$message" stderr || fail "$options: no '$message' in: $(cat stderr)"
  [ "$took" -lt 1000 ] || fail "$options: took $took ms"
done

# --verify X --manifest X ended early: by the key script running out, and
# by SIGTERM mid-walk. X stays as it was; the incomplete one is beside it.
for how in script sigterm; do
  rm -f good.csv.incomplete
  if [ "$how" = script ]; then
    timeout -s KILL 30 "$vorn" --display none --drive C=tree --keys 'x{Down}{Down}{Down}' \
      --printer out.prn --verify good.csv --manifest good.csv > /dev/null 2> stderr
    status=$?
    expected=2
  else
    held --verify good.csv --manifest good.csv
    kill -TERM "$pid"
    ended "$pid"
    expected=143
  fi
  [ "$status" -eq "$expected" ] || fail "$how: status $status, not $expected: $(cat stderr)"
  cmp -s good.csv good.copy || fail "$how: the complete manifest was changed"
  python3 "$check" incomplete good.csv.incomplete || fail "$how: no incomplete manifest beside it"
  grep -qxF "vorn: incomplete manifest written to $work/good.csv.incomplete; $work/good.csv is kept as it was" \
    stderr || fail "$how: where it went is not said: $(cat stderr)"
done
# Completed, the run replaces it.
run --printer out.prn --verify good.csv --manifest good.csv
[ "$status" -eq 0 ] || fail "verify and replace: status $status: $(cat stderr)"
tail -c 40 good.csv | grep -q 'complete,' || fail "verify and replace: not complete"

# A manifest through a symbolic link: the file at its end is replaced, with its mode.
mkdir kept
printf 'old\n' > kept/real.csv
chmod 640 kept/real.csv
ln -s kept/real.csv link.csv
run --printer out.prn --manifest link.csv
[ "$status" -eq 0 ] || fail "link: status $status: $(cat stderr)"
[ -L link.csv ] || fail "link: the link was replaced"
[ "$(stat -c %a kept/real.csv)" = 640 ] || fail "link: mode $(stat -c %a kept/real.csv)"
# (The disk row's free bytes may differ.)
cmp -s <(sed 2d kept/real.csv) <(sed 2d good.csv) || fail "link: the target is not the manifest"

# Standard output, a pipe or a file, is written directly (never replaced).
"$vorn" --display none --drive C=tree --keys "$no_pauses" --printer out.prn \
  --manifest /dev/stdout 2> stderr | tail -n 1 > piped.txt
grep -q '^end,.*,complete,' piped.txt || fail "a pipe on standard output: $(cat stderr)"
"$vorn" --display none --drive C=tree --keys "$no_pauses" --printer out.prn \
  --manifest /dev/stdout > redirected.csv 2> stderr
cmp -s <(sed 2d redirected.csv) <(sed 2d good.csv) || fail "a file on standard output: $(cat stderr)"

# SIGKILL mid-walk: nothing is left but what was there.
mkdir killed
before=$(ls -A killed | wc -l)
held --manifest killed/k.csv
kill -KILL "$pid"
ended "$pid" 2> /dev/null
[ "$(ls -A killed | wc -l)" -eq "$before" ] || fail "SIGKILL left: $(ls -A killed)"

finish record_faults
