#!/usr/bin/env bash
# The catalogue: two boxes of mtools images recorded into one SQLite file,
# a table of --find queries against the disks and paths they must give
# (names, long names, patterns, sizes, dates, sums, disks, boxes, deleted
# entries), the duplicates across the boxes, a box catalogued twice (no row
# twice), the default catalogue, a run killed while it writes (sqlite3's
# integrity check and the old answers after it), the files and queries
# that are refused, and archives' members (a ZIP, an LZH and a nested ZIP)
# found with their archive and counted as copies.
# Usage: catalogue.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
work=$(mktemp -d)
printer_child=""
vorn_pid=""
cleanup() {
  [ -n "$vorn_pid" ] && kill -9 "$vorn_pid" 2> /dev/null
  [ -n "$printer_child" ] && kill -9 "$printer_child" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
export XDG_DATA_HOME="$work/xdg"
unset VORN_CATALOGUE

run_box() {  # box [options...]
  local box=$1
  shift
  "$vorn" --display none --box "$box" --keys 'x{End}n' --printer "$box.txt" "$@"
}
# The disks and paths --find prints as CSV, "DISK:\DIR\NAME" a line each, sorted.
found() {
  "$vorn" --catalogue cat.sqlite --find "$1" --find-format csv | tail -n +2 |
    python3 -c '
import csv, sys
rows = [f"{r[1]}:{r[3].rstrip(chr(92))}\\{r[4]}" for r in csv.reader(sys.stdin)]
print(" ".join(sorted(rows)))'
}

mkdir box1 box2
mformat -C -f 1440 -v GAMES -N 11112222 -i box1/games.img ::
mmd -i box1/games.img ::DOCS
put box1/games.img README.TXT 700 '1990-05-01 10:00:00'
put box1/games.img "DOCS/Read Me First.txt" 1200 '1992-06-01 10:00:00'
put box1/games.img SIERRA.EXE 30000 '1989-01-01 08:00:00' sierra
put box1/games.img OLD.TXT 10 '1991-01-01 00:00:00'
mdel -i box1/games.img ::OLD.TXT
mformat -C -f 720 -v TOOLS -N 33334444 -i box1/tools.img ::
put box1/tools.img PKZIP.EXE 2000 '1993-02-01 02:04:00'
put box1/tools.img README.TXT 50 '1993-02-01 02:04:00'
mformat -C -f 1440 -v BACKUP -i box2/backup.img ::
put box2/backup.img SIERRA.EXE 30000 '1989-01-01 08:00:00' sierra
put box2/backup.img "Notes, 1994.txt" 300 '1994-01-01 00:00:00'

run_box box1 --catalogue cat.sqlite > out 2> err
status=$?
[ "$status" -eq 0 ] || fail "box1: status $status: $(cat err)"
grep -q "vorn: 2 disks recorded in the catalogue $work/cat.sqlite" err || fail "box1: no notice: $(cat err)"
run_box box2 --catalogue cat.sqlite > out 2> err || fail "box2: $(cat err)"

sierra_sha1=$(yes sierra | head -c 30000 | sha1sum | cut -c1-40)
sierra_md5=$(yes sierra | head -c 30000 | md5sum | cut -c1-32)
readme_crc=$(yes README.TXT | head -c 50 | crc32 /dev/stdin)
# query | expected DISK:PATH set
while IFS='|' read -r query expected; do
  got=$(found "$query")
  [ "$got" = "$expected" ] || fail "--find $query: got '$got', expected '$expected'"
done << EOF2
readme|games:\\DOCS\\README~1.TXT games:\\README.TXT tools:\\README.TXT
first|games:\\DOCS\\README~1.TXT
"read me"|games:\\DOCS\\README~1.TXT
eadme|
*.exe|backup:\\SIERRA.EXE games:\\SIERRA.EXE tools:\\PKZIP.EXE
?kzip.*|tools:\\PKZIP.EXE
notes 1994|backup:\\NOTES_~1.TXT
size>20K|backup:\\SIERRA.EXE games:\\SIERRA.EXE
size<100 readme|tools:\\README.TXT
date>1993-01-01|backup:\\NOTES_~1.TXT tools:\\PKZIP.EXE tools:\\README.TXT
date<1990-01-01 *.exe|backup:\\SIERRA.EXE games:\\SIERRA.EXE
sha1:${sierra_sha1:0:12}|backup:\\SIERRA.EXE games:\\SIERRA.EXE
md5:${sierra_md5}|backup:\\SIERRA.EXE games:\\SIERRA.EXE
crc32:${readme_crc}|tools:\\README.TXT
disk:t* readme|tools:\\README.TXT
disk:backup.img|backup:\\NOTES_~1.TXT backup:\\SIERRA.EXE
box:box2 *.exe|backup:\\SIERRA.EXE
deleted:yes|games:\\?LD.TXT
EOF2

# The line of the text form: box, disk and image, path, long name, size, date, page.
"$vorn" --catalogue cat.sqlite --find first > out 2> err
[ "$(cat out)" = "box1  games ($work/box1/games.img)  \\DOCS\\README~1.TXT \"Read Me First.txt\"  1200  1992-06-01 10:00  page 1" ] ||
  fail "text line: $(cat out)"
"$vorn" --catalogue cat.sqlite --find first --find-format csv | head -1 | tr -d '\r' > out
[ "$(cat out)" = "box,disk,image file,directory,name,long name,size,date,state,crc32,md5,sha1" ] ||
  fail "csv header: $(cat out)"

"$vorn" --catalogue cat.sqlite --find --duplicates > out 2> err || fail "--duplicates: status $?"
[ "$(head -1 out)" = "30000 bytes, 2 copies, sha1 $sierra_sha1" ] || fail "duplicates: $(cat out)"
grep -q "box2  backup .*SIERRA.EXE" out && grep -q "box1  games .*SIERRA.EXE" out ||
  fail "duplicates' places: $(cat out)"

# Catalogued again: the same rows, once.
before=$(sqlite3 cat.sqlite 'SELECT count(*) FROM disks; SELECT count(*) FROM entries')
run_box box1 --catalogue cat.sqlite > out 2> err || fail "box1 again: $(cat err)"
after=$(sqlite3 cat.sqlite 'SELECT count(*) FROM disks; SELECT count(*) FROM entries')
[ "$before" = "$after" ] || fail "catalogued again: $before, then $after"
[ "$(found readme)" = 'games:\DOCS\README~1.TXT games:\README.TXT tools:\README.TXT' ] ||
  fail "after again: $(found readme)"
[ "$(sqlite3 cat.sqlite 'SELECT count(*) FROM boxes')" = 2 ] || fail "boxes: $(sqlite3 cat.sqlite 'SELECT * FROM boxes')"

# Statuses: none found, bad queries, a catalogue that is missing or none.
"$vorn" --catalogue cat.sqlite --find 'nothing*here' > out 2> err
[ $? -eq 1 ] && [ ! -s out ] || fail "no match: status, $(cat out)"
"$vorn" --catalogue cat.sqlite --find 'readme "open' > out 2> err
[ $? -eq 2 ] || fail "unbalanced quote: status"
grep -q "vorn: --find: unbalanced quote at character 8 of" err || fail "unbalanced quote: $(cat err)"
"$vorn" --catalogue cat.sqlite --find 'size>1X' > out 2> err
[ $? -eq 2 ] && grep -q 'bad size "1X"' err || fail "bad size: $(cat err)"
echo "just text" > text.sqlite
"$vorn" --catalogue text.sqlite --find readme > out 2> err
[ $? -eq 2 ] && grep -q "vorn: catalogue $work/text.sqlite: not a VORN catalogue (not an SQLite database)" err ||
  fail "text file for --find: $(cat err)"
run_box box1 --catalogue text.sqlite > out 2> err
[ $? -eq 2 ] && grep -q "not a VORN catalogue (not an SQLite database)" err ||
  fail "text file for a run: $(cat err)"
[ "$(cat text.sqlite)" = "just text" ] || fail "the text file was changed"
cp cat.sqlite newer.sqlite
sqlite3 newer.sqlite 'PRAGMA user_version=7'
run_box box1 --catalogue newer.sqlite > out 2> err
[ $? -eq 2 ] && grep -q "a catalogue of a newer VORN (schema version 7" err || fail "newer: $(cat err)"
run_box box1 --catalogue nowhere/cat.sqlite > out 2> err
[ $? -eq 2 ] && grep -q "catalogue $work/nowhere/cat.sqlite: there is no folder $work/nowhere" err ||
  fail "no folder: $(cat err)"
[ ! -e nowhere ] || fail "no folder: one was made"
cp cat.sqlite damaged.sqlite
printf 'garbage!' | dd of=damaged.sqlite bs=1 seek=$((8192 * 3 + 10)) conv=notrunc 2> /dev/null
"$vorn" --catalogue damaged.sqlite --find '*' > out 2> err
[ $? -eq 2 ] && grep -q "damaged database" err || fail "damaged: status or $(cat err)"

# The default catalogue, written and found.
run_box box2 --catalogue default > out 2> err || fail "default: $(cat err)"
[ -f xdg/vorn/catalogue.sqlite ] || fail "default: no $work/xdg/vorn/catalogue.sqlite"
"$vorn" --find notes > out 2> err || fail "default --find: $(cat err)"
grep -q 'NOTES_~1.TXT' out || fail "default --find: $(cat out)"
VORN_CATALOGUE="$work/cat.sqlite" "$vorn" --find pkzip > out 2> err || fail "VORN_CATALOGUE: $(cat err)"
grep -q PKZIP out || fail "VORN_CATALOGUE: $(cat out)"

# Killed while a disk's rows are written: the catalogue as it was.
mkdir big
for i in $(seq 1 3000); do : > "big/file$i.dat"; done
answers=$(found '*.exe')
mkfifo held
"$vorn" --display none --drive "C=$work/big" --keys 'x{Down}{Down}{Down}{Down}{Right}{End}n' \
  --printer "|exec cat held > /dev/null" --catalogue cat.sqlite > /dev/null 2>&1 &
vorn_pid=$!
# The printer's pipe fills and the walk waits there, its disk's transaction
# open: another writer finds the catalogue locked.
locked=no
for _ in $(seq 1 100); do
  printer_child=$(pgrep -P "$vorn_pid" | head -1)
  if [ -n "$printer_child" ] && ! sqlite3 cat.sqlite 'BEGIN IMMEDIATE; ROLLBACK' > /dev/null 2>&1; then
    locked=yes
    break
  fi
  sleep 0.05
done
[ "$locked" = yes ] || fail "the run never held the catalogue's write lock"
kill -9 "$vorn_pid"
wait "$vorn_pid" 2> /dev/null
vorn_pid=""
[ -n "$printer_child" ] && kill -9 "$printer_child" 2> /dev/null
printer_child=""
[ "$(sqlite3 cat.sqlite 'PRAGMA integrity_check')" = ok ] || fail "integrity after SIGKILL"
[ "$(found '*.exe')" = "$answers" ] || fail "after SIGKILL: $(found '*.exe')"
[ "$(sqlite3 cat.sqlite "SELECT count(*) FROM entries WHERE name LIKE 'FILE%'")" = 0 ] ||
  fail "after SIGKILL: the killed disk's rows are there"

# Archives' members: a ZIP (zip -9), an LZH (lha) and a ZIP inside a ZIP on
# a floppy, found by name, sum and size with their archive named, and a
# member that is a copy of a file of the disk.
mkdir box3 src
(cd src && seq 1 4000 > MANUAL.TXT && printf 'hello world\n' > README.TXT && mkdir DOCS &&
  seq 5 900 > DOCS/NOTES.TXT && seq 1 3000 > SEQ.TXT && printf 'deep down\n' > DEEP.TXT)
touch -d '1993-02-01 02:04:06' src/* src/DOCS/*
(cd src && zip -q -9 -r ../PKG9.ZIP MANUAL.TXT README.TXT DOCS &&
  lha -aq ../PKG.LZH MANUAL.TXT SEQ.TXT > /dev/null &&
  zip -q -9 ../INNER.ZIP DEEP.TXT) || fail "making the archives"
zip -q -0 OUTER.ZIP INNER.ZIP
mformat -C -f 1440 -v ARCH -i box3/arch.img ::
mmd -i box3/arch.img ::PKGS
mcopy -m -i box3/arch.img PKG9.ZIP PKG.LZH OUTER.ZIP ::PKGS
mcopy -m -i box3/arch.img src/README.TXT ::
run_box box3 --catalogue members.sqlite > out 2> err || fail "box3: status $?: $(cat err)"
# The disks, directories and names --find prints as CSV, "DISK:DIR|NAME" a line each, sorted.
found_members() {
  "$vorn" --catalogue members.sqlite --find "$1" --find-format csv | tail -n +2 |
    python3 -c '
import csv, sys
print(" ".join(sorted(f"{r[1]}:{r[3]}|{r[4]}" for r in csv.reader(sys.stdin))))'
}
manual_sha1=$(sha1sum < src/MANUAL.TXT | cut -c1-40)
deep_sha1=$(sha1sum < src/DEEP.TXT | cut -c1-40)
seq_bytes=$(stat -c %s src/SEQ.TXT)
while IFS='|' read -r query expected; do
  got=$(found_members "$query")
  [ "$got" = "$expected" ] || fail "members: --find $query: got '$got', expected '$expected'"
done << EOF2
notes|arch:\\PKGS\\PKG9.ZIP|DOCS/NOTES.TXT
docs/*|arch:\\PKGS\\PKG9.ZIP|DOCS/ arch:\\PKGS\\PKG9.ZIP|DOCS/NOTES.TXT
seq.*|arch:\\PKGS\\PKG.LZH|SEQ.TXT
deep|arch:\\PKGS\\OUTER.ZIP>INNER.ZIP|DEEP.TXT
readme|arch:\\PKGS\\PKG9.ZIP|README.TXT arch:\\|README.TXT
sha1:${manual_sha1}|arch:\\PKGS\\PKG.LZH|MANUAL.TXT arch:\\PKGS\\PKG9.ZIP|MANUAL.TXT
sha1:${deep_sha1:0:8}|arch:\\PKGS\\OUTER.ZIP>INNER.ZIP|DEEP.TXT
size>$((seq_bytes - 1)) size<$((seq_bytes + 1))|arch:\\PKGS\\PKG.LZH|SEQ.TXT
EOF2
"$vorn" --catalogue members.sqlite --find notes > out 2> err
[ "$(cat out)" = "box3  arch ($work/box3/arch.img)  \\PKGS\\PKG9.ZIP>DOCS/NOTES.TXT  $(stat -c %s src/DOCS/NOTES.TXT)  1993-02-01 02:04  page 1" ] ||
  fail "a member's text line: $(cat out)"
"$vorn" --catalogue members.sqlite --find --duplicates > out 2> err || fail "members' duplicates: status $?"
grep -A2 '^12 bytes, 2 copies' out | grep -q '  \\README.TXT  12 ' &&
  grep -A2 '^12 bytes, 2 copies' out | grep -q 'PKG9.ZIP>README.TXT  12 ' ||
  fail "a member and a file are not copies: $(cat out)"

finish catalogue.sh
