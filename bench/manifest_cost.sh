#!/usr/bin/env bash
# What a manifest costs: the headless printed catalogue of the benchmark tree
# without a manifest, with a CSV one and with a DAT one (new files), and with
# a CSV one replacing the one before, run alternately, with the medians, the
# ratios (the median of each round's own) and peak memory; then the contents
# summed (--hash) beside sha1sum over the same files; then --verify's peak
# memory against a manifest of about a million entries.
#
#   bench/manifest_cost.sh [--rounds N] [--files N] [--hash-files N] [--sums-only]
#                          [--against VORN] [BUILD_DIR]
#       the catalogue of a tree of N files (default 100,000, as
#       bench/catalogue_vs_ls.sh makes it); memory once more on a tree of ten
#       times fewer files, so a manifest's growth with its entries shows;
#       the sums on a tree of --hash-files files (default 10,000, of 0 to
#       99,999 bytes each), and on four files of 256 MB of random bytes
#       --sums-only: the sums alone
#       --against VORN: the sums also by VORN (another build, such as the
#       one before a change), alternately, with the median of the rounds' ratios
#
# BUILD_DIR defaults to build/release. The trees are made below
# ${TMPDIR:-/tmp} and removed at the end; their files are sparse.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
rounds=5
files=100000
hash_files=10000
sums_only=0
against=""
build="$here/build/release"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="${2:?--rounds needs a number}"; shift 2 ;;
    --files) files="${2:?--files needs a number}"; shift 2 ;;
    --hash-files) hash_files="${2:?--hash-files needs a number}"; shift 2 ;;
    --sums-only) sums_only=1; shift ;;
    --against) against="${2:?--against needs a vorn binary}"; shift 2 ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "manifest_cost.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *)
      [[ -d "$1" ]] || { echo "manifest_cost.sh: no build folder $1" >&2; exit 2; }
      build="$(cd "$1" && pwd)"
      shift
      ;;
  esac
done
for number in "$rounds" "$files" "$hash_files"; do
  [[ "$number" =~ ^[1-9][0-9]*$ ]] || { echo "manifest_cost.sh: counts must be positive numbers" >&2; exit 2; }
done

vorn="$build/vorn"
make_tree="$build/bench/make_tree"
for program in "$vorn" "$make_tree"; do
  [[ -x "$program" ]] || { echo "manifest_cost.sh: $program is not built (cmake --build $build)" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "manifest_cost.sh: needs GNU time as /usr/bin/time (Debian package time)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-manifest-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Intro key; Prompts During Print No; End runs from the root of C:; n at the end.
keys='x{Down}{Down}{Down}{Down}{Right}{End}n'

# shellcheck source=bench/times.sh
source "$here/bench/times.sh"

catalogue() {  # name tree [options...]
  local name=$1 tree=$2
  shift 2
  measure "$name" "$vorn" --display none --drive "C=$tree" --keys "$keys" \
    --printer "$work/catalogue.prn" "$@"
}

ratio() {  # a b
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'
}
peak_mb() {  # name
  awk -v kb="$(maximum "$work/$1.times" 4)" 'BEGIN { printf "%.1f", kb / 1024 }'
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "VORN manifest benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(git -C "$here" describe --always --dirty 2>/dev/null || echo 'no git')"
echo "machine: $(nproc) CPUs, ${cpu:-unknown CPU}, load $(cut -d' ' -f1-3 /proc/loadavg), $(uname -sr)"
echo "each command $rounds times, alternately, after one untimed round; medians (peak: maximum)"

tree="$work/tree"
if [[ "$sums_only" -eq 0 ]]; then
# Without, with CSV and with DAT, alternately on the same tree.
"$make_tree" "$tree" "$files" > "$work/tree.log"
echo
echo "tree: $(cat "$work/tree.log")"
# A manifest is written as a new file, and once more over the one before (a
# file system may write out the new file's data when it replaces one: ext4
# does, at the rename).
for round in $(seq 0 "$rounds"); do
  catalogue plain "$tree"
  rm -f "$work/m.csv" "$work/m.dat"
  catalogue csv "$tree" --manifest "$work/m.csv"
  catalogue dat "$tree" --manifest "$work/m.dat"
  catalogue csv_again "$tree" --manifest "$work/m.csv"
  [[ $round -eq 0 ]] && rm -f "$work"/*.times
done
head_row
row plain "catalogue"
row csv "catalogue + CSV manifest"
row dat "catalogue + DAT manifest"
row csv_again "  the CSV, replacing one"
echo "  CSV / plain, wall time   $(paired_ratio csv plain)   (goal: at most 1.10)"
echo "  DAT / plain, wall time   $(paired_ratio dat plain)   (goal: at most 1.10)"
echo "  CSV replacing / plain    $(paired_ratio csv_again plain)"
echo "  manifests: CSV $(wc -c < "$work/m.csv") bytes, $(wc -l < "$work/m.csv") rows; DAT $(wc -c < "$work/m.dat") bytes"
csv_peak_big=$(peak_mb csv)
plain_peak_big=$(peak_mb plain)
rm -rf "$tree"

# Memory on a tree of a tenth of the files: a manifest adds the same little.
small=$((files / 10))
"$make_tree" "$tree" "$small" > "$work/tree.log"
rm -f "$work"/*.times
for round in $(seq 0 "$rounds"); do
  catalogue plain "$tree"
  catalogue csv "$tree" --manifest "$work/m.csv"
  [[ $round -eq 0 ]] && rm -f "$work"/*.times
done
echo
echo "memory: peak MB without / with the CSV manifest"
printf '  %8d files  %6s / %6s\n' "$small" "$(peak_mb plain)" "$(peak_mb csv)"
printf '  %8d files  %6s / %6s\n' "$files" "$plain_peak_big" "$csv_peak_big"
rm -rf "$tree"
fi

# The sums of tree: --hash --manifest beside sha1sum over the same files
# (and beside the other build), alternately; what is printed says what it is.
sums() {  # what
  local what=$1 bytes
  bytes=$(find "$tree" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  rm -f "$work"/*.times
  for round in $(seq 0 "$rounds"); do
    catalogue hashed "$tree" --hash --manifest "$work/h.csv"
    measure sha1sum sh -c 'cd "$1" && find . -type f -print0 | xargs -0 sha1sum' sh "$tree"
    if [[ -n "$against" ]]; then
      measure against "$against" --display none --drive "C=$tree" --keys "$keys" \
        --printer "$work/catalogue.prn" --hash --manifest "$work/h.csv"
    fi
    [[ $round -eq 0 ]] && rm -f "$work"/*.times
  done
  echo
  echo "sums: $what, $(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1048576 }') MB of contents"
  head_row
  row hashed "catalogue --hash + CSV"
  row sha1sum "find | xargs sha1sum"
  echo "  --hash / sha1sum, wall   $(paired_ratio hashed sha1sum)   (median of the rounds' ratios)"
  if [[ -n "$against" ]]; then
    row against "  the other build"
    echo "  --hash / other build     $(paired_ratio hashed against)"
  fi
}

"$make_tree" "$tree" "$hash_files" > "$work/tree.log"
# make_tree's files are sparse: their bytes are written, so they are read.
find "$tree" -type f -size +0 -exec sh -c 'for f; do head -c "$(stat -c %s "$f")" /dev/urandom > "$f.new" && mv "$f.new" "$f"; done' sh {} +
sums "$(cat "$work/tree.log") (goal: at most 0.35)"
rm -rf "$tree"
mkdir "$tree"
for i in 1 2 3 4; do head -c 268435456 /dev/urandom > "$tree/BIG$i.BIN"; done
sums "four files of 256 MB (goal: at most 0.6)"
rm -rf "$tree"

# --verify against a manifest of about a million entries: a 1,000-file
# tree's rows under 1,000 disks, the tree's own the first; from the file
# and from a pipe. Its peak memory is that of one disk, not the manifest's.
"$make_tree" "$tree" 1000 > "$work/tree.log"
catalogue one "$tree" --hash --manifest "$work/one.csv"
awk 'BEGIN { RS = ORS = "\r\n" }
  NR == 1 { print; next }
  /^end,/ { end = $0; next }
  { rows[++n] = substr($0, index($0, ",") + 4); records[n] = substr($0, 1, index($0, ",")) }
  END {
    for (d = 0; d < 1000; d++)
      for (i = 1; i <= n; i++) print records[i] (d == 0 ? "C:" : sprintf("X%04d", d)) "," rows[i]
    print end
  }' "$work/one.csv" > "$work/big.csv"
# Status 1: the other disks are missing.
verify() {  # name manifest-or-pipe
  local name=$1 from=$2
  measure "$name" sh -c 'm=$1; shift; if [ "$m" = - ]; then "$@"; else cat "$m" | "$@"; fi; [ $? -le 1 ]' \
    sh "$from" "$vorn" --display none --drive "C=$tree" --keys "$keys" \
    --printer "$work/catalogue.prn" --hash --verify "${3:-$work/big.csv}"
}
rm -f "$work"/*.times
for round in $(seq 0 "$rounds"); do
  verify verify_file -
  verify verify_pipe "$work/big.csv" /dev/stdin
  [[ $round -eq 0 ]] && rm -f "$work"/*.times
done
echo
echo "verify: $(wc -l < "$work/big.csv") rows, $(wc -c < "$work/big.csv") bytes"
head_row
row verify_file "--verify FILE"
row verify_pipe "--verify /dev/stdin"
rm -rf "$tree" "$work/big.csv"
