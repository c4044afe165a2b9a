#!/usr/bin/env bash
# What the catalogue costs and how fast it answers: the headless printed
# catalogue of the benchmark tree without a catalogue, into a new one and
# into one that already holds it (the disk replaced), run alternately with
# the medians and the paired ratios; the catalogue's bytes per entry; then
# --find of a name pattern beside grep -c over the same tree's CSV manifest,
# and over ten times the entries, and a sum prefix through its index.
#
#   bench/catalogue_cost.sh [--rounds N] [--files N] [BUILD_DIR]
#       the catalogue of a tree of N files (default 100,000, as
#       bench/make_tree.cpp makes it)
#
# The ten-box catalogue is the tree's catalogue with its disk copied nine
# times by SQL into boxes of their own, and every entry given random sums
# (a host tree has none without --hash), so the sum indexes hold a row per
# entry. BUILD_DIR defaults to build/release. The tree is made below
# ${TMPDIR:-/tmp} and removed at the end; its files are sparse.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
rounds=5
files=100000
build="$here/build/release"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="${2:?--rounds needs a number}"; shift 2 ;;
    --files) files="${2:?--files needs a number}"; shift 2 ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "catalogue_cost.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *)
      [[ -d "$1" ]] || { echo "catalogue_cost.sh: no build folder $1" >&2; exit 2; }
      build="$(cd "$1" && pwd)"
      shift
      ;;
  esac
done
for number in "$rounds" "$files"; do
  [[ "$number" =~ ^[1-9][0-9]*$ ]] || { echo "catalogue_cost.sh: counts must be positive numbers" >&2; exit 2; }
done
vorn="$build/vorn"
make_tree="$build/bench/make_tree"
for program in "$vorn" "$make_tree"; do
  [[ -x "$program" ]] || { echo "catalogue_cost.sh: $program is not built (cmake --build $build)" >&2; exit 2; }
done
for tool in /usr/bin/time sqlite3; do
  command -v "$tool" > /dev/null || { echo "catalogue_cost.sh: needs $tool (Debian packages time, sqlite3)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-catalogue-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Intro key; Prompts During Print No; End runs from the root of C:; n at the end.
keys='x{Down}{Down}{Down}{Down}{Right}{End}n'

# shellcheck source=bench/times.sh
source "$here/bench/times.sh"
label_width=30

catalogue() {  # name [options...]
  local name=$1
  shift
  measure "$name" "$vorn" --display none --drive "C=$tree" --keys "$keys" \
    --printer "$work/catalogue.prn" "$@"
}
ms() {  # name
  awk -v s="$(median "$work/$1.times" 1)" 'BEGIN { printf "%.1f ms", s * 1000 }'
}
# A search, timed like the rest (status 1, none found, is no failure).
find_in() {  # name catalogue query...
  local name=$1 file=$2
  shift 2
  measure "$name" sh -c '"$@"; [ $? -le 1 ]' sh "$vorn" --catalogue "$file" --find "$@"
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "VORN catalogue benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(git -C "$here" describe --always --dirty 2>/dev/null || echo 'no git')"
echo "machine: $(nproc) CPUs, ${cpu:-unknown CPU}, load $(cut -d' ' -f1-3 /proc/loadavg), $(uname -sr)"
echo "each command $rounds times, alternately, after one untimed round; medians (peak: maximum)"

tree="$work/tree"
"$make_tree" "$tree" "$files" > "$work/tree.log"
echo
echo "tree: $(cat "$work/tree.log")"
for round in $(seq 0 "$rounds"); do
  catalogue plain
  rm -f "$work"/new.sqlite*
  catalogue new --catalogue "$work/new.sqlite"
  catalogue again --catalogue "$work/again.sqlite"
  [[ $round -eq 0 ]] && rm -f "$work"/*.times
done
head_row
row plain "catalogue"
row new "catalogue + new catalogue"
row again "  replacing its disk"
echo "  new / plain, wall time        $(paired_ratio new plain)   (goal: at most 1.25)"
echo "  replacing / plain, wall time  $(paired_ratio again plain)   (goal: at most 1.25)"
# A run leaves its disks in the log for the next to copy in: copied here
# (sqlite3's close does), so the file alone holds the catalogue.
sqlite3 "$work/new.sqlite" 'PRAGMA wal_checkpoint(TRUNCATE)' > /dev/null
entries=$(sqlite3 "$work/new.sqlite" 'SELECT count(*) FROM entries')
bytes=$(stat -c %s "$work/new.sqlite")
echo "  catalogue: $bytes bytes, $entries entries, $((bytes / entries)) bytes an entry (goal: at most 200)"

# Name searches beside grep -c over the CSV manifest of the same tree.
"$vorn" --display none --drive "C=$tree" --keys "$keys" --printer "$work/catalogue.prn" \
  --manifest "$work/tree.csv" 2> /dev/null
rm -f "$work"/*.times
for round in $(seq 0 "$rounds"); do
  measure grep grep -c -F FILE007 "$work/tree.csv"
  find_in find_name "$work/new.sqlite" file007
  find_in find_pattern "$work/new.sqlite" 'f*e007.dat'
  [[ $round -eq 0 ]] && rm -f "$work"/*.times
done
echo
echo "name searches over $entries entries"
head_row
row grep "grep -c FILE007 over the CSV"
row find_name "--find file007"
row find_pattern "--find 'f*e007.dat'"
echo "  --find file007 / grep -c       $(paired_ratio find_name grep)   (goal: at most 3)"
echo "  --find pattern / grep -c      $(paired_ratio find_pattern grep)   (goal: at most 3)"

# Ten boxes: the disk copied nine times, random sums on every entry.
big="$work/ten.sqlite"
cp "$work/new.sqlite" "$big"
sqlite3 "$big" > /dev/null <<'SQL'
PRAGMA journal_mode=WAL;
BEGIN;
INSERT INTO boxes(id, name, folder, given, catalogued) VALUES(1, 'box00', '/box00', '', '');
UPDATE disks SET box_id = 1;
INSERT INTO entry_sums(id, crc32, md5, sha1)
  SELECT id, abs(random()) % 4294967296, randomblob(16), randomblob(20) FROM entries;
CREATE TEMP TABLE n(k INTEGER PRIMARY KEY);
WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 9) INSERT INTO n SELECT k FROM c;
CREATE TEMP TABLE span AS SELECT (SELECT max(id) FROM entries) AS e, (SELECT max(id) FROM directories) AS d;
INSERT INTO boxes(id, name, folder, given, catalogued) SELECT k + 1, printf('box%02d', k), printf('/box%02d', k), '', '' FROM n;
INSERT INTO disks(id, box_id, place, floppy_name, files, directories, bytes, catalogued)
  SELECT 1 + k, k + 1, printf('copy %d', k), printf('TREE%d', k), files, directories, bytes, catalogued FROM disks, n WHERE disks.id = 1;
INSERT INTO directories(id, disk_id, path) SELECT id + k * span.d, 1 + k, path FROM directories, n, span;
INSERT INTO entries(id, disk_id, directory_id, name, long_name, size, date, attributes, state, page)
  SELECT id + k * span.e, 1 + k, directory_id + k * span.d, name, long_name, size, date, attributes, state,
         page FROM entries, n, span WHERE disk_id = 1;
INSERT INTO entry_sums(id, crc32, md5, sha1)
  SELECT id + k * span.e, abs(random()) % 4294967296, randomblob(16), randomblob(20)
  FROM entries, n, span WHERE disk_id = 1;
INSERT INTO disk_names(disk_id, first_entry, entries, first_directory, directories, names)
  SELECT 1 + k, first_entry + k * span.e, entries, first_directory + k * span.d, directories, names FROM disk_names, n, span WHERE disk_id = 1;
COMMIT;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
big_entries=$(sqlite3 "$big" 'SELECT count(*) FROM entries')
big_bytes=$(stat -c %s "$big")
sha1=$(sqlite3 "$big" 'SELECT lower(hex(sha1)) FROM entry_sums WHERE id = 54321')
rm -f "$work"/*.times
for round in $(seq 0 "$rounds"); do
  find_in big_name "$big" file007
  find_in big_pattern "$big" 'f*e007.dat'
  find_in big_sum "$big" "sha1:${sha1:0:10}"
  [[ $round -eq 0 ]] && rm -f "$work"/*.times
done
echo
echo "ten boxes: $big_entries entries with sums, $big_bytes bytes, $((big_bytes / big_entries)) bytes an entry (goal: at most 200)"
head_row
row big_name "--find file007"
row big_pattern "--find 'f*e007.dat'"
row big_sum "--find sha1:${sha1:0:10}"
echo "  goals: a name under 100 ms warm, a sum prefix in a few milliseconds"
