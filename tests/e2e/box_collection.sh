#!/usr/bin/env bash
# A box that is a whole collection, headless: a nested folder made here with
# the real tools (a raw mformat floppy, an ImageDisk and a TeleDisk image
# from dsktrans, an ISO 9660 image from genisoimage, a two-partition MBR
# disk from sfdisk and mformat (and in a zip, beside one of logical
# drives), a truncated image, an ImageDisk image with missing tracks, a
# text, a picture, a dot file and a link to a folder)
# catalogued with --box FOLDER: its disks against the list of its images
# (the manifest's disk rows), each partition a disk, the damage named on
# standard error, in the manifest and in the Disks table, the files passed
# over named and the exit status unchanged by them; IMAGE@N; then bad input
# (an unreadable subfolder, a link loop, a name that is not UTF-8, a file
# that is no image among thousands).
# Usage: box_collection.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2> /dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

run_box() {  # OUTPUT_STEM BOX_ARGUMENTS...: status in $status
  local stem=$1
  shift
  "$vorn" --display none --box "$@" --keys 'x{End}n' --printer "$stem.txt" \
    --manifest "$stem.csv" > "$stem.out" 2> "$stem.err"
  status=$?
}

# The disk rows of a manifest: "disk|image file|format|reason" a line.
disk_rows() {
  python3 - "$1" <<'EOF_PY'
import csv, sys
for row in csv.DictReader(open(sys.argv[1], newline="")):
    if row["record"] == "disk":
        print("|".join([row["disk"], row["image file"], row["format"], row["reason"]]))
EOF_PY
}

echo hello > hello.txt
mkdir -p col/PC/Sierra col/PC/Misc col/CD iso
mformat -C -f 1440 -v GAME1 -N 11111111 -i col/PC/Sierra/game1.img ::
mcopy -i col/PC/Sierra/game1.img hello.txt ::HELLO.TXT
mformat -C -f 720 -v SECTORS -N 22222222 -i raw720.img ::
mcopy -i raw720.img hello.txt ::SECTOR.TXT
dsktrans -otype imd raw720.img col/PC/Sierra/game2.imd > /dev/null 2>&1
dsktrans -otype tele raw720.img col/PC/Misc/tools.td0 > /dev/null 2>&1
cp hello.txt iso/README.TXT
genisoimage -quiet -V CDVOL -o col/CD/disc.iso iso
# Two FAT partitions, each formatted at its offset.
head -c $((8 * 1024 * 1024)) /dev/zero > col/PC/hd.img
printf 'label: dos\nstart=2048, size=6144, type=6\nstart=8192, size=8192, type=6\n' |
  sfdisk -q col/PC/hd.img
mformat -i "col/PC/hd.img@@$((2048 * 512))" -v PART1 -N 33333333 ::
mformat -i "col/PC/hd.img@@$((8192 * 512))" -v PART2 -N 44444444 ::
mcopy -i "col/PC/hd.img@@$((8192 * 512))" hello.txt ::TWO.TXT
# In a zip: that disk, and one whose FAT partitions are an extended
# partition's logical drives.
head -c $((16 * 1024 * 1024)) /dev/zero > logical.img
printf 'label: dos\nstart=2048, size=28672, type=5\nstart=4096, size=6144, type=6\nstart=12288, size=6144, type=6\n' |
  sfdisk -q logical.img
mformat -i "logical.img@@$((4096 * 512))" -v LOGICAL5 -N 66666666 ::
mformat -i "logical.img@@$((12288 * 512))" -v LOGICAL6 -N 77777777 ::
mcopy -i "logical.img@@$((12288 * 512))" hello.txt ::SIX.TXT
mkdir -p col/Zips
cp col/PC/hd.img zipped.img
zip -q col/Zips/disks.zip zipped.img logical.img
# A third of a floppy, and an ImageDisk file whose tracks after the second are missing.
head -c 491520 col/PC/Sierra/game1.img > col/PC/Misc/short.img
mformat -C -f 1440 -v CUT -N 55555555 -i big.img ::
head -c 300000 /dev/urandom > random.bin
mcopy -i big.img random.bin ::RANDOM.BIN
dsktrans -otype imd big.img big.imd > /dev/null 2>&1
two_tracks=$(python3 - big.imd <<'EOF_PY'
import sys
data = open(sys.argv[1], "rb").read()
at = data.index(b"\x1a") + 1
for _ in range(2):
    mode, cylinder, head, count, size = data[at:at + 5]
    at += 5 + count * (1 + bool(head & 0x80) + bool(head & 0x40))
    for _ in range(count):
        kind = data[at]
        at += 1 + (0 if kind == 0 else 1 if kind % 2 == 0 else 128 << size)
print(at)
EOF_PY
)
head -c "$two_tracks" big.imd > col/PC/Misc/cut.imd
echo "release notes" > col/PC/readme.nfo
{ printf '\xff\xd8\xff\xe0\x00\x10JFIF\x00'; head -c 20000 /dev/urandom; } > col/PC/label.jpg
cp col/PC/Sierra/game1.img col/PC/.hidden.img
ln -s ../CD col/PC/cdlink

run_box col col
[ "$status" -eq 1 ] || fail "collection: status $status, not 1 (two damaged disks): $(cat col.err)"
expected_rows="disc|col/CD/disc.iso|CD-ROM|
hd@1|col/PC/hd.img@1|hard disk, partition 1|
hd@2|col/PC/hd.img@2|hard disk, partition 2|
cut|col/PC/Misc/cut.imd|1.44 MB|damaged: 2844 of its 2880 sectors are missing from the image, from sector 36 on
short|col/PC/Misc/short.img|1.44 MB|damaged: the image ends after 491520 of the 1474560 bytes its boot sector claims
tools|col/PC/Misc/tools.td0|720 KB|
game1|col/PC/Sierra/game1.img|1.44 MB|
game2|col/PC/Sierra/game2.imd|720 KB|
logical@5|col/Zips/disks.zip:logical.img@5|hard disk, partition 5|
logical@6|col/Zips/disks.zip:logical.img@6|hard disk, partition 6|
zipped@1|col/Zips/disks.zip:zipped.img@1|hard disk, partition 1|
zipped@2|col/Zips/disks.zip:zipped.img@2|hard disk, partition 2|"
[ "$(disk_rows col.csv)" = "$expected_rows" ] ||
  fail "collection: the disks: $(diff <(echo "$expected_rows") <(disk_rows col.csv))"
grep -qxF "vorn: 2 disks are damaged, catalogued as far as they read:" col.err &&
  grep -qxF "vorn:   $work/col/PC/Misc/short.img: the image ends after 491520 of the 1474560 bytes its boot sector claims" col.err &&
  grep -qxF "vorn: 3 files of the box's folders passed over, no disk of the box:" col.err &&
  grep -qxF "vorn:   col/PC/cdlink: a link to a folder, not followed" col.err &&
  grep -qxF "vorn:   col/PC/label.jpg: not a disk image" col.err &&
  grep -qxF "vorn:   col/PC/readme.nfo: not a disk image" col.err ||
  fail "collection: standard error: $(cat col.err)"
grep -q hidden col.err col.csv && fail "collection: a dot file was looked at"
grep -qE '^ +DAMAGED: the image ends after 491520 of the 1474560 bytes its boot sector claims$' col.txt ||
  fail "collection: the Disks table does not mark short.img damaged"
grep -qE '  col/PC/hd\.img@2$' col.txt || fail "collection: the Disks table does not name hd.img@2"
passed=$(sed -n '/> Files Passed Over$/,$p' col.txt)
grep -qE '^col/PC/label\.jpg +not a disk image$' <<< "$passed" &&
  grep -qx '3 files passed over.' <<< "$passed" ||
  fail "collection: Files Passed Over: $passed"
[ "$(grep -c '^TWO     \.TXT ' col.txt)" -eq 2 ] ||
  fail "collection: partition 2's file is not listed on the disk and in the zip"
grep -q '^SIX     \.TXT ' col.txt || fail "collection: the logical drive's file is not listed"

# Passing over changes no status: a folder of whole images and a text.
mkdir -p plain
cp col/PC/Sierra/game1.img plain/
echo notes > plain/notes.txt
run_box plain plain
[ "$status" -eq 0 ] || fail "plain: status $status, not 0: $(cat plain.err)"
grep -qxF "vorn:   plain/notes.txt: not a disk image" plain.err || fail "plain: $(cat plain.err)"

# One partition of a disk, and the folder's disk given again by a partition.
run_box one col/PC/hd.img@2
[ "$status" -eq 0 ] || fail "one partition: status $status: $(cat one.err)"
[ "$(disk_rows one.csv)" = "hd@2|col/PC/hd.img@2|hard disk, partition 2|" ] ||
  fail "one partition: $(disk_rows one.csv)"
run_box none col/PC/hd.img@3
[ "$status" -eq 1 ] && grep -qF "partition 3 is empty" none.err ||
  fail "partition 3: status $status: $(cat none.err)"

# Bad input: an unreadable subfolder (as a user without root's rights), a
# loop of links, a name that is not UTF-8, a file gone at once, and two
# thousand files that are no image; each named, the box goes on.
mkdir -p bad/deep/deeper bad/locked many
cp col/PC/Sierra/game1.img bad/deep/deeper/a.img
cp col/PC/Sierra/game1.img "bad/name$(printf '\xff').img"
ln -s .. bad/deep/deeper/up
for i in $(seq 1 2000); do echo "$i" > "many/file$i.txt"; done
cp col/PC/Sierra/game1.img many/zzz.img
chmod 0 bad/locked
if [ "$(id -u)" -eq 0 ] && command -v setpriv > /dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod -R a+rX "$work"
  chmod 0 bad/locked
  chmod a+rwx "$work"
else
  as_user=()
fi
"${as_user[@]}" "$vorn" --display none --box bad many --keys 'x{End}n' --printer bad.txt \
  > bad.out 2> bad.err
status=$?
[ "$status" -eq 1 ] || fail "bad input: status $status, not 1 (a folder left out): $(cat bad.err)"
grep -qxF "vorn:   bad/locked: a folder that cannot be read (Permission denied); the disk images in it are left out" bad.err &&
  grep -qxF "vorn:   bad/deep/deeper/up: a link to a folder, not followed" bad.err &&
  grep -qxF "vorn:   many/file2000.txt: not a disk image" bad.err &&
  grep -qxF "vorn: 2001 files of the box's folders passed over, no disk of the box:" bad.err ||
  fail "bad input: standard error: $(head -c 2000 bad.err)"
grep -q '^-*> name' bad.txt || fail "bad input: the image whose name is not UTF-8 is not catalogued"
[ "$(grep -c '^ *sha256 ' bad.txt)" -eq 3 ] || fail "bad input: not three disks catalogued"

finish box_collection
