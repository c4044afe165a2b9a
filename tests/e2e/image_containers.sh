#!/usr/bin/env bash
# One floppy in every container VORN reads, headless: raw, ImageDisk,
# TeleDisk, CopyQM and CFI (dsktrans), IMZ, zip, 7z and gzip give byte-identical
# printouts; a zip of two images names the one not read; a CD-ROM image is
# catalogued; a flux image is refused by name with status 2; a sector image
# with a bad sector in a directory ends with status 1.
# Usage: image_containers.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

put_vs() {  # image path size "date"
  head -c "$3" /dev/zero | tr '\0' 'v' | store "$1" "$2" "$4"
}

mformat -C -f 1440 -v BOXED -N 12345678 -i disk.img ::
mmd -i disk.img ::DOCS
put_vs disk.img README.TXT 1234 '1991-03-07 09:05:00'
put_vs disk.img DOCS/LETTER.DOC 20480 '1991-02-14 10:10:00'
mattrib -i disk.img +h ::README.TXT

for type in imd tele copyqm cfi; do
  dsktrans -itype raw -otype "$type" disk.img "disk.$type" > /dev/null 2>&1 ||
    fail "dsktrans to $type"
done
cp disk.img disk.ima && zip -q disk.imz disk.ima && rm disk.ima
zip -q disk.zip disk.img
7z a -bd -bso0 disk.7z disk.img
gzip -c disk.img > disk.img.gz

# Intro; options: Prompts During Print No, start; "n" at the last question.
keys='x{Right}{Down}{Down}{Down}{Down}{Down}{Right}{End}n'
run() {  # image printout
  "$vorn" --display none --drive "A=$1" --keys "$keys" --printer "$2" > stdout 2> stderr
}

run disk.img raw.prn || fail "raw: exit status $?; stderr: $(cat stderr)"
grep -q 'LETTER  .DOC' raw.prn || fail "raw: the printout lacks DOCS\\LETTER.DOC"
for image in disk.imd disk.tele disk.copyqm disk.cfi disk.imz disk.zip disk.7z disk.img.gz; do
  run "$image" "$image.prn"
  status=$?
  [ "$status" -eq 0 ] || fail "$image: exit status $status; stderr: $(cat stderr)"
  cmp -s raw.prn "$image.prn" || fail "$image: printout differs from the raw image's"
done

# A zip of two images: the first is read, the other named.
mformat -C -f 720 -v SECOND -i other.img ::
zip -q two.zip disk.img other.img
run two.zip two.prn || fail "two.zip: exit status $?"
cmp -s raw.prn two.prn || fail "two.zip: printout differs from the raw image's"
grep -qx 'vorn: two.zip: holds 2 disk images; the drive is the first, disk.img; not read: other.img (--box reads each as a disk of its own)' stderr ||
  fail "two.zip: notice: $(cat stderr)"

# A CD-ROM image.
mkdir -p cd/SUB && head -c 3000 /dev/zero > cd/SUB/DATA.BIN && echo hi > cd/README.TXT
touch -d '1995-08-24 12:00:00' cd/README.TXT cd/SUB/DATA.BIN
genisoimage -quiet -V "CATALOGUE CD" -o cd.iso cd
run cd.iso cd.prn || fail "cd.iso: exit status $?; stderr: $(cat stderr)"
grep -q 'README  .TXT       3 12:00 08-24-95 R' cd.prn || fail "cd.iso: README.TXT not listed"
grep -q 'DATA    .BIN    3000 12:00 08-24-95 R' cd.prn || fail "cd.iso: SUB\\DATA.BIN not listed"

# A flux image, refused by what it is.
printf 'HXCPICFE' > flux.hfe
"$vorn" --display none --drive A=flux.hfe --keys x > stdout 2> stderr
status=$?
[ "$status" -eq 2 ] || fail "flux.hfe: exit status $status, not 2"
grep -qx 'vorn: flux.hfe: an HFE flux image (HxC Floppy Emulator); convert it to a sector image first' stderr ||
  fail "flux.hfe: message: $(cat stderr)"

# DOCS's sector (cluster 2, sector 33: cylinder 0, head 1, sector 16)
# recorded with a data error: the directory is damaged, status 1.
python3 - disk.imd bad.imd <<'EOF'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.index(0x1A) + 1
while at < len(data):
    cylinder, head, count, size = data[at + 1], data[at + 2], data[at + 3], 128 << data[at + 4]
    numbers = data[at + 5:at + 5 + count]
    at += 5 + count * (1 + bool(head & 0x80) + bool(head & 0x40))
    for number in numbers:
        kind = data[at]
        if (cylinder, head & 1, number) == (0, 1, 16):
            data[at] = kind + 4
        at += 1 + (0 if kind == 0 else size if kind % 2 else 1)
open(sys.argv[2], 'wb').write(data)
EOF
run bad.imd bad.prn
status=$?
[ "$status" -eq 1 ] || fail "bad.imd: exit status $status, not 1; stderr: $(cat stderr)"
grep -qF "$work/bad.imd:\\DOCS: damaged on the disk image; what could be read is listed" stderr ||
  fail "bad.imd: not reported: $(cat stderr)"

finish "image containers"
