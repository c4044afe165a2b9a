#!/usr/bin/env bash
# Disk images as drives, headless: a stack of two floppies on A: catalogued
# onto one printout (byte for byte against disk_images.expected), a disk
# whose directory is damaged (the walk goes on past it), and files that are
# no FAT image refused at start-up with status 2 in under a second.
# Usage: disk_images.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
expected="$here/disk_images.expected"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

put_zeros() {  # image path size "date"
  head -c "$3" /dev/zero | store "$1" "$2" "$4"
}

mformat -C -f 1440 -v DISK1 -N 11111111 -i disk1.img ::
mmd -i disk1.img ::DOCS
put_zeros disk1.img README.TXT 1234 '1991-03-07 09:05:00'
put_zeros disk1.img VORN.EXE 45678 '1990-12-31 23:59:58'
put_zeros disk1.img DOCS/LETTER.DOC 2048 '1991-02-14 10:10:00'
mattrib -i disk1.img +h ::README.TXT
mformat -C -f 720 -v DISK2 -N 22222222 -i disk2.img ::
put_zeros disk2.img GAME1.SAV 512 '1992-06-15 08:30:00'

# Intro; options: Floppy Yes, its name, Prompts During Print No, start. "y",
# "n": run again without restarting the page numbers; the second floppy's
# name, start; "n" at the last question.
keys='x{Right}{Down}FIRST{Down}{Down}{Down}{Down}{Right}{End}yn'
keys+='{Down}{Backspace}{Backspace}{Backspace}{Backspace}{Backspace}SECOND{End}n'

"$vorn" --display none --drive A=disk1.img --drive A=disk2.img --keys "$keys" \
  --printer stack.prn > stdout 2> stderr
status=$?
[ "$status" -eq 0 ] || fail "stack: exit status $status; stderr: $(cat stderr)"
cmp "$expected" stack.prn || fail "stack: printout differs from the expected bytes"

# A directory whose first cluster lies beyond the disk: its search fails,
# the walk goes on to the next, and the end reports it (status 1).
mformat -C -f 1440 -v DAMAGED -N 33333333 -i damaged.img ::
mmd -i damaged.img ::BROKEN
mmd -i damaged.img ::LATER
put_zeros damaged.img BROKEN/LOST.TXT 7 '1991-03-07 09:05:00'
put_zeros damaged.img LATER/FOUND.TXT 7 '1991-03-07 09:05:00'
# The root starts after the boot sector and two FATs of 9 sectors; BROKEN
# is its second entry, after the label, and its cluster field at byte 26.
printf '\xF0\xFF' | dd of=damaged.img bs=1 seek=$((19 * 512 + 32 + 26)) conv=notrunc 2> /dev/null
"$vorn" --display none --drive A=damaged.img --keys 'x{Right}{Down}{Down}{Down}{Down}{Down}{Right}{End}n' \
  --printer damaged.prn > stdout 2> stderr
status=$?
[ "$status" -eq 1 ] || fail "damaged: exit status $status, not 1; stderr: $(cat stderr)"
grep -qF "$work/damaged.img:\BROKEN: damaged on the disk image" stderr ||
  fail "damaged: not reported; stderr: $(cat stderr)"
grep -q 'LOST    .TXT' damaged.prn && fail "damaged: an entry read past the damage"
grep -q 'FOUND   .TXT' damaged.prn || fail "damaged: the walk did not go on to LATER"

# A directory too deep for a DOS path on an image: reported, with no --drive
# hint (an image cannot be mapped deeper).
mformat -C -f 1440 -v DEEP -N 44444444 -i deep.img ::
deep=
for step in L1XXXXXX L2XXXXXX L3XXXXXX L4XXXXXX L5XXXXXX L6XXXXXX CCCCCCC.D X; do
  deep+="/$step"
  mmd -i deep.img "::$deep"
done
"$vorn" --display none --drive A=deep.img --keys 'x{Right}{Down}{Down}{Down}{Down}{Down}{Right}{End}n' \
  --printer deep.prn > stdout 2> stderr
status=$?
[ "$status" -eq 1 ] || fail "deep: exit status $status, not 1; stderr: $(cat stderr)"
grep -qF "$work/deep.img:\L1XXXXXX\L2XXXXXX\L3XXXXXX\L4XXXXXX\L5XXXXXX\L6XXXXXX\CCCCCCC.D\X: skipped" stderr ||
  fail "deep: not reported; stderr: $(cat stderr)"
grep -q -- '--drive D=' stderr && fail "deep: a --drive hint for an image: $(cat stderr)"

# Files that are no FAT image.
head -c 1474560 /dev/urandom > garbage.img
: > empty.img
head -c 2048 disk1.img > truncated.img
for image in garbage.img empty.img truncated.img; do
  start=$(date +%s%N)
  "$vorn" --display none --drive "A=$image" --keys 'x' > stdout 2> stderr
  status=$?
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  [ "$status" -eq 2 ] || fail "$image: exit status $status, not 2"
  expected="^vorn: $image: not a FAT disk image (.*)\$"
  [ "$image" = empty.img ] && expected="^vorn: $image: an empty file, not a disk image\$"
  grep -q "$expected" stderr || fail "$image: message: $(cat stderr)"
  [ "$elapsed_ms" -lt 1000 ] || fail "$image: refused after $elapsed_ms ms"
  [ ! -e LPT1.PRN ] || fail "$image: a printout was made"
done

finish "disk images"
