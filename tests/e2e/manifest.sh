#!/usr/bin/env bash
# The manifest end to end, headless: the CSV and DAT of a floppy image made
# with mtools (long names with mcopy, deleted files with mdel) against
# mdir's listing and the sha1sum, md5sum and crc32 of the files copied out
# with mcopy, read back with Python's csv and xml modules (manifest_check.py)
# and by xmllint; a verify table; host names that CSV and XML must quote;
# bad input refused at start-up; an early end and SIGTERM leaving the file
# with its incomplete last row and no temporary file.
# Usage: manifest.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
check="$here/manifest_check.py"
work=$(mktemp -d)
socket="vorn-manifest-$$"
trap 'tmux -L "$socket" kill-server 2> /dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

export LC_ALL=C.UTF-8

# The floppy: files in the root, in DOCS and DOCS/DEEP, long names, a
# read-only file, files of several clusters, and two deleted files.
mkdir src
printf 'hello' > src/README.TXT
seq 1 1200 > src/GAME.EXE
seq 1 700 > 'src/Long name document.text'
printf 'euro' > 'src/€uro ☺ note.txt'
printf 'c,d' > 'src/comma, in name.txt'
printf 'deep\r\n' > src/NOTES.TXT
printf 'old!!' > src/OLD.TXT
printf 'gone' > src/GONE.DOC
touch -d '1991-03-07 09:05:58' src/*
make_floppy() {  # image
  mformat -C -f 1440 -v FIRST_DISK -N 12345678 -i "$1" ::
  mmd -i "$1" ::DOCS ::DOCS/DEEP
  mcopy -m -i "$1" src/README.TXT src/GAME.EXE src/OLD.TXT 'src/Long name document.text' ::
  mcopy -m -i "$1" 'src/€uro ☺ note.txt' 'src/comma, in name.txt' src/GONE.DOC ::DOCS
  mcopy -m -i "$1" src/NOTES.TXT ::DOCS/DEEP
  mattrib -i "$1" +r ::README.TXT
  mdel -i "$1" ::OLD.TXT ::DOCS/GONE.DOC
}
make_floppy disk.img
printf '\\\t?LD.TXT\t5\n\\DOCS\t?ONE.DOC\t4\n' > deleted.txt

# Floppy Yes named FIRST, Prompts During Print No, start; n at the end.
keys='x{Right}{Down}FIRST{Down}{Down}{Down}{Down}{Right}{End}n'
run() {  # image, then vorn's options
  local image=$1
  shift
  "$vorn" --display none --drive "A=$image" --keys "$keys" --printer out.prn "$@" > stdout 2> stderr
}

# The manifest of the image, in both forms, against mtools; the deleted
# entries are in it, never on paper (the printed index among it).
run disk.img --manifest m.csv --index
status=$?
[ "$status" -eq 0 ] || fail "manifest: exit status $status; stderr: $(cat stderr)"
grep -qx "vorn: manifest written to $work/m.csv" stderr || fail "manifest: no notice: $(cat stderr)"
grep -aq -- '-> Index' out.prn || fail "no index printed"
grep -aq '?ONE *\.DOC\|?LD *\.TXT' out.prn && fail "a deleted entry is on paper"
run disk.img --manifest m.dat
[ $? -eq 0 ] || fail "DAT manifest: stderr: $(cat stderr)"
ls -A | grep -q '^\.' && fail "a temporary file was left: $(ls -A)"
xmllint --noout m.dat || fail "the DAT is not well-formed XML"
for dir in / /DOCS /DOCS/DEEP; do mdir -i disk.img "::$dir"; done > mdir.txt
python3 "$check" files mdir.txt > files.txt
while IFS=$'\t' read -r dir name; do
  path="${dir//\\//}/$name"
  mcopy -n -i disk.img "::${path#/}" copied.bin
  printf '%s\t%s\t%s\t%s\t%s\n' "$dir" "$name" "$(sha1sum < copied.bin | cut -d' ' -f1)" \
    "$(md5sum < copied.bin | cut -d' ' -f1)" "$(crc32 copied.bin)"
done < files.txt > sums.txt
[ "$(wc -l < sums.txt)" -eq 6 ] || fail "mtools gave $(wc -l < sums.txt) files, not 6"
python3 "$check" image m.csv m.dat mdir.txt sums.txt deleted.txt || fail "manifest against mtools"

# The DAT checks a copy of the disk: mcopy -s gives the long names, and a
# rom for each file copied, named by its path in the copy.
mcopy -s -m -i disk.img :: copy
python3 "$check" copy m.dat copy disk || fail "the DAT against mcopy -s"

# Short names mtools stores in capitals, their case in byte 0Ch and no long
# name: the DAT's roms and the CSV's long names as a copy has them, the
# paper as DOS shows them.
mformat -C -f 1440 -v CASES -N 87654321 -i cases.img ::
printf 'lower' > lower.txt
mmd -i cases.img ::lowdir
mcopy -i cases.img lower.txt ::lower.txt
mcopy -i cases.img lower.txt ::lowdir/BASE.c
run cases.img --manifest cases.dat
[ $? -eq 0 ] || fail "lower-case names: stderr: $(cat stderr)"
mcopy -s -m -i cases.img :: cases-copy
python3 "$check" copy cases.dat cases-copy cases || fail "lower-case names: the DAT against mcopy -s"
grep -aq '^LOWER   \.TXT ' out.prn && grep -aq '^BASE    \.C ' out.prn ||
  fail "lower-case names: the paper does not show them as DOS does: $(cat out.prn)"
run cases.img --manifest cases.csv
grep -q ',lower\.txt,' cases.csv && grep -q ',BASE\.c,' cases.csv ||
  fail "lower-case names: the CSV's long names: $(cat cases.csv)"

# Verify: the same disk, against both forms; then one file changed, one
# removed and one added, each named.
run disk.img --verify m.csv
[ $? -eq 0 ] || fail "verify unchanged: $(cat stderr)"
grep -q "vorn: verified against $work/m.csv: nothing differs (1 disk, 10 entries)" stderr ||
  fail "verify unchanged: $(cat stderr)"
run disk.img --verify m.dat
[ $? -eq 0 ] || fail "verify against the DAT: $(cat stderr)"
# From a pipe and a FIFO, which cannot be read twice: the same.
run disk.img --verify /dev/stdin < m.csv
[ $? -eq 0 ] && grep -q "vorn: verified against /dev/stdin: nothing differs (1 disk, 10 entries)" stderr ||
  fail "verify from a pipe: $(cat stderr)"
mkfifo verify.fifo
cat m.dat > verify.fifo &
run disk.img --verify verify.fifo
[ $? -eq 0 ] && grep -q "vorn: verified against $work/verify.fifo: nothing differs (1 disk, 6 entries)" stderr ||
  fail "verify from a FIFO: $(cat stderr)"
wait
# The image moved and renamed, its bytes the same: renamed, not a disk
# missing and one new.
mkdir moved
mv disk.img "moved/disk (copy).img"
for manifest in m.csv m.dat; do
  run "moved/disk (copy).img" --verify "$manifest"
  status=$?
  [ "$status" -eq 1 ] || fail "verify renamed, $manifest: exit status $status"
  for line in "vorn: verified against $work/$manifest: 1 difference: 1 renamed" \
    "vorn:   renamed FIRST (image file $work/disk.img -> $work/moved/disk (copy).img)"; do
    grep -qxF -- "$line" stderr || fail "verify renamed, $manifest: no line '$line' in: $(cat stderr)"
  done
done
mv "moved/disk (copy).img" disk.img
# The disk changed in its place (a copy kept as it was, for what follows).
cp disk.img pristine.img
changed=disk.img
printf 'HELLO' > src/README.TXT
touch -d '1991-03-07 09:05:58' src/README.TXT
mattrib -i "$changed" -r ::README.TXT
mcopy -o -m -i "$changed" src/README.TXT ::
mattrib -i "$changed" +r ::README.TXT
mdel -i "$changed" ::GAME.EXE
printf 'new' > src/NEW.TXT
mcopy -m -i "$changed" src/NEW.TXT ::DOCS
run "$changed" --verify m.csv --verify-report report.csv
status=$?
[ "$status" -eq 1 ] || fail "verify changed: exit status $status"
for line in "vorn: verified against $work/m.csv: 3 differences: 1 changed, 1 missing, 1 new" \
  'vorn:   changed \README.TXT on FIRST (crc32, md5, sha1)' \
  'vorn:   missing \GAME.EXE on FIRST' 'vorn:   new \DOCS\NEW.TXT on FIRST' \
  "vorn: verify report written to $work/report.csv"; do
  grep -qxF -- "$line" stderr || fail "verify changed: no line '$line' in: $(cat stderr)"
done
python3 "$check" report report.csv \
  "changed,FIRST,\\,README.TXT,crc32,3610a686,$(printf HELLO | crc32 /dev/stdin)" \
  "changed,FIRST,\\,README.TXT,md5,5d41402abc4b2a76b9719d911017c592,$(printf HELLO | md5sum | cut -d' ' -f1)" \
  "changed,FIRST,\\,README.TXT,sha1,aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d,$(printf HELLO | sha1sum | cut -d' ' -f1)" \
  'missing,FIRST,\,GAME.EXE,,,' 'new,FIRST,\DOCS,NEW.TXT,,,' || fail "the verify report"
mv pristine.img disk.img

# Host names that CSV and XML must quote or escape, and bytes that are not UTF-8.
mkdir names
for name in 'comma, name.txt' 'quote "double".txt' $'new\nline.txt' $'ctl\x01byte.txt' \
  'ünïcödé ☺.txt' $'bad\xffbyte.txt' 'PLAIN.TXT'; do
  printf 'x' > "names/$name"
done
"$vorn" --display none --drive C=names --keys 'x{Down}{Down}{Down}{Down}{Right}{End}n' \
  --printer out.prn --manifest names.csv > stdout 2> stderr || fail "names: $(cat stderr)"
"$vorn" --display none --drive C=names --keys 'x{Down}{Down}{Down}{Down}{Right}{End}n' \
  --printer out.prn --manifest names.dat > stdout 2> stderr || fail "names DAT: $(cat stderr)"
python3 "$check" names names.csv names.dat names || fail "host names through CSV and XML"

# A directory too deep to enter is listed, and skipped (status 1).
mkdir -p deep/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH
"$vorn" --display none --drive C=deep --keys 'x{Down}{Down}{Down}{Down}{Right}{End}n' \
  --printer out.prn --manifest deep.csv > stdout 2> stderr
status=$?
[ "$status" -eq 1 ] || fail "too deep: exit status $status"
grep -F 'entry,C:,,\AAAAAAAA\BBBBBBBB\CCCCCCCC\DDDDDDDD\EEEEEEEE\FFFFFFFF\GGGGGGGG,HHHHHHHH,,' deep.csv |
  grep -q ',....D,skipped,.*,its DOS path would pass 64 characters' ||
  fail "too deep: no skipped row: $(grep HHH deep.csv)"

# A manifest written inside the tree it catalogues is never listed in it,
# nor is its temporary file.
mkdir self
printf 'x' > self/A.TXT
(cd self && "$vorn" --display none --keys 'x{Down}{Down}{Down}{Down}{Right}{End}n' \
  --printer out.prn --manifest self.csv > ../stdout 2> ../stderr) || fail "self: $(cat stderr)"
[ "$(grep -c '^entry,' self/self.csv)" -eq 1 ] || fail "self: the manifest lists itself: $(cat self/self.csv)"

# Bad input, refused before the screen is taken.
printf 'name,size\nA.TXT,5\n' > other.csv
head -n 4 m.csv > cut.csv
for case in "--manifest missing/m.csv|vorn: cannot write the manifest to missing/m.csv: No such file or directory" \
  "--verify other.csv|vorn: --verify $work/other.csv: line 1: not a manifest VORN wrote" \
  "--verify cut.csv|vorn: --verify $work/cut.csv: line 5: the file ends without its end row" \
  "--verify none.csv|vorn: --verify $work/none.csv: No such file or directory"; do
  rm -f out.prn
  read -r -a options <<< "${case%%|*}"
  run disk.img "${options[@]}"
  status=$?
  [ "$status" -eq 2 ] || fail "${case%%|*}: exit status $status"
  grep -q -F -- "${case#*|}" stderr || fail "${case%%|*}: stderr: $(cat stderr)"
  [ -e out.prn ] && fail "${case%%|*}: a printout although refused at start-up"
done

# A write that fails (a full disk) is reported at the end, status 1.
run disk.img --manifest /dev/full
status=$?
[ "$status" -eq 1 ] || fail "full disk: exit status $status"
grep -qx 'vorn: manifest not written: /dev/full: No space left on device' stderr ||
  fail "full disk: $(cat stderr)"

# An early end (the key script runs out at the first pause): the file is
# there, its last row says it is incomplete.
"$vorn" --display none --drive A=disk.img --keys 'x{Right}{Down}FIRST{End}' --printer out.prn \
  --manifest early.csv > stdout 2> stderr
status=$?
[ "$status" -eq 2 ] || fail "early end: exit status $status"
grep -qx "vorn: incomplete manifest written to $work/early.csv" stderr || fail "early end: $(cat stderr)"
python3 "$check" incomplete early.csv || fail "early end: not incomplete"

# Killed by SIGTERM at a pause in a terminal: the same, and no temporary file.
if command -v tmux > /dev/null; then
  tm() { tmux -L "$socket" "$@"; }
  mkdir -p killed/tree/DOCS
  for i in $(seq 1 60); do printf 'x' > "killed/tree/DOCS/F$i.TXT"; done
  printf 'x' > killed/tree/README.TXT
  tm new-session -d -s k -x 80 -y 25 \
    "cd '$work/killed' && '$vorn' --drive C=tree --keys 'x{End} ' --printer out.prn --manifest k.csv"
  for _ in $(seq 200); do
    tm capture-pane -p -t k | grep -q '\[ \\DOCS \]' && break
    sleep 0.05
  done
  # The pane's shell may have become vorn itself.
  pid=$(tm list-panes -t k -F '#{pane_pid}')
  vorn_pid=$(pgrep -P "$pid" -x vorn | head -1)
  [ "$(ps -o comm= -p "$pid")" = vorn ] && vorn_pid=$pid
  if [ -z "$vorn_pid" ]; then
    fail "SIGTERM: vorn did not reach the pause in \\DOCS"
  else
    kill -TERM "$vorn_pid"
    for _ in $(seq 200); do [ -e killed/k.csv ] && break; sleep 0.05; done
    python3 "$check" incomplete killed/k.csv || fail "SIGTERM: not incomplete"
    grep -q '^entry,C:,,\\,README.TXT' killed/k.csv || fail "SIGTERM: the root's entries are not there"
    ls -A killed | grep -q '^\.' && fail "SIGTERM left a temporary file: $(ls -A killed)"
  fi
fi

finish manifest
