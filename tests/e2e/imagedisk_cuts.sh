#!/usr/bin/env bash
# ImageDisk files cut short, headless: dsktrans's IMD of an mformat floppy
# cut inside its comment header, inside a track's header, inside a track's
# sector records and at a track boundary, in a box with the whole file:
# each cut disk catalogued as far as its whole tracks go (the one cut in its
# header not at all), the damage named in the manifest, on standard error
# and on the paper, status 1, and no image changed by the run.
# Usage: imagedisk_cuts.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# A 1.44 MB floppy whose second cylinder on holds random bytes (no sector
# of them compressed), so every track there is 18 whole sector records.
mformat -C -f 1440 -v CUT -N 55555555 -i floppy.img ::
head -c 300000 /dev/urandom > random.bin
mcopy -i floppy.img random.bin ::RANDOM.BIN
dsktrans -otype imd floppy.img floppy.imd > /dev/null 2>&1 || fail "dsktrans made no IMD file"

# The offset where each track starts, after the header, one a line.
python3 - floppy.imd > starts.txt <<'EOF_PY'
import sys
data = open(sys.argv[1], "rb").read()
at = data.index(b"\x1a") + 1
while at < len(data):
    print(at)
    mode, cylinder, head, count, size = data[at:at + 5]
    at += 5 + count * (1 + bool(head & 0x80) + bool(head & 0x40))
    for _ in range(count):
        kind = data[at]
        at += 1 + (0 if kind == 0 else 1 if kind % 2 == 0 else 128 << size)
EOF_PY
start() { sed -n "$(($1 + 1))p" starts.txt; }

mkdir box
cp floppy.imd box/whole.imd
head -c 20 floppy.imd > box/header.imd
head -c "$(($(start 4) + 3))" floppy.imd > box/track-head.imd
# Track 2's head and numbering map, one whole record and part of the next.
head -c "$(($(start 2) + 5 + 18 + 513 + 100))" floppy.imd > box/records.imd
head -c "$(start 6)" floppy.imd > box/boundary.imd
sha256sum box/* > before.sums

"$vorn" --display none --box box --keys 'x{End}n' --printer box.txt --manifest box.csv \
  > stdout 2> stderr
status=$?
[ "$status" -eq 1 ] || fail "status $status, not 1: $(head -c 600 stderr)"
sha256sum --quiet -c before.sums > /dev/null 2>&1 || fail "an image was changed by the run"

missing() {  # WHOLE_TRACKS: the sectors of the tracks after them missing
  echo "$((2880 - 18 * $1)) of its 2880 sectors are missing from the image, from sector $((18 * $1)) on"
}
cut="the ImageDisk file ends inside"
expected="boundary|damaged: $(missing 6)
header|a damaged ImageDisk image ($cut its comment header)
records|damaged: $cut track 2 (cylinder 1, head 0): 512 of its 9216 bytes; $(missing 2)
track-head|damaged: $cut track 4's header; $(missing 4)
whole|"
rows=$(python3 - box.csv <<'EOF_PY'
import csv, sys
for row in csv.DictReader(open(sys.argv[1], newline="")):
    if row["record"] == "disk":
        print(row["disk"] + "|" + row["reason"])
EOF_PY
)
[ "$rows" = "$expected" ] || fail "the disks: $(diff <(echo "$expected") <(echo "$rows"))"
grep -qxF "vorn:   $work/box/records.imd: $cut track 2 (cylinder 1, head 0): 512 of its 9216 bytes; $(missing 2)" stderr &&
  grep -qxF "vorn:   $work/box/header.imd: a damaged ImageDisk image ($cut its comment header)" stderr ||
  fail "standard error: $(cat stderr)"
grep -qE "^ +DAMAGED: $cut track 4's header; " box.txt || fail "the Disks table does not mark track-head.imd"
# A cut disk is read as far as it goes: the file that starts in its whole tracks is listed.
[ "$(grep -c '^RANDOM  \.BIN  300000 ' box.txt)" -eq 4 ] || fail "RANDOM.BIN is not listed on the four disks that read"

finish imagedisk_cuts
