#!/usr/bin/env bash
# The sums taken on other threads change nothing: a box of mtools images
# (files in folders, a ZIP whose members are read, a deleted file, a file
# the same on two images) and a host tree with --hash (small files, one of
# several megabytes, an archive), each catalogued with --threads 1, 2 and 8,
# give the same printout and the same manifest byte for byte (a host
# directory's free bytes, which other programs change, aside).
# Usage: sums_threads.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export LC_ALL=C.UTF-8

mkdir box files tree tree/DOCS tree/DOCS/DEEP
seq 1 30000 > files/NUMBERS.TXT
(cd files && zip -q PKG.ZIP NUMBERS.TXT)
for i in 1 2 3 4 5 6; do
  image="box/disk$i.img"
  mformat -C -f 1440 -v "DISK$i" -i "$image" ::
  mmd -i "$image" ::DATA
  head -c $((i * 37000)) /dev/urandom | store "$image" "DATA/R$i.BIN" '1991-03-07 09:05'
  seq 1 $((i * 900)) | store "$image" "LIST$i.TXT" '1991-03-07 09:05'
  store "$image" SAME.TXT '1992-01-01 10:00' < files/NUMBERS.TXT
  [[ $i -eq 2 ]] && mcopy -m -i "$image" files/PKG.ZIP ::DATA
  if [[ $i -eq 4 ]]; then
    printf 'gone' | store "$image" GONE.DOC '1991-03-07 09:05'
    mdel -i "$image" ::GONE.DOC
  fi
done
for i in $(seq 1 60); do head -c $((i * 1500)) /dev/urandom > "tree/F$i.BIN"; done
head -c 5000000 /dev/urandom > tree/DOCS/LARGE.BIN
cp files/PKG.ZIP tree/DOCS/DEEP/
seq 1 500 > tree/DOCS/DEEP/NOTES.TXT

# The manifest without its free-bytes column.
steady() {  # manifest
  awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "free bytes") free = i }
    { if (free) $free = ""; print }' OFS=, "$1"
}

# case NAME vorn-options...: the runs with 1, 2 and 8 threads alike.
case_of() {
  local name=$1 threads
  shift
  for threads in 1 2 8; do
    if ! "$vorn" --display none --printer "$name.$threads.txt" --manifest "$name.$threads.csv" \
      --threads "$threads" "$@" > /dev/null 2> "$name.$threads.err"; then
      fail "$name with --threads $threads: $(cat "$name.$threads.err")"
      return
    fi
    steady "$name.$threads.csv" > "$name.$threads.steady"
  done
  for threads in 2 8; do
    cmp -s "$name.1.txt" "$name.$threads.txt" ||
      fail "$name: the printout with --threads $threads differs from one thread's"
    cmp -s "$name.1.steady" "$name.$threads.steady" ||
      fail "$name: the manifest with --threads $threads differs from one thread's"
  done
  grep -q 'sha1' "$name.1.csv" || fail "$name: no manifest written"
}

# Intro key, then End from the options screen, n at the end.
case_of box --box box --keys 'x{End}n'
case_of hash --drive "C=$work/tree" --hash \
  --keys 'x{Down}{Down}{Down}{Down}{Right}{End}n'

grep -q 'NUMBERS.TXT' box.1.csv || fail "box: the ZIP's member is not in the manifest"
grep -q 'NUMBERS.TXT' hash.1.csv || fail "hash: the ZIP's member is not in the manifest"
large_sha1=$(sha1sum tree/DOCS/LARGE.BIN | cut -d' ' -f1)
grep -q "$large_sha1" hash.8.csv || fail "hash: the large file's SHA-1 is not sha1sum's"

finish sums_threads
