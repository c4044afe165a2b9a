#!/usr/bin/env bash
# A box of disk images in one command, headless: four images made with
# mtools (one with a long TOSEC-style name, the first of a set of two, and a
# long file name, one holding a copy of another's file, one with a
# cross-linked file, one that is no FAT image) catalogued with --box and
# compared byte for byte with box.expected (each image's SHA-256 filled in
# from sha256sum); the Index and the Duplicates read back from the same
# catalogue as text; a copy of an image marked; the progress line in tmux, and none when
# standard error is not a terminal; bad command lines refused with status 2,
# and the box's own troubles reported at the end with status 1.
# Usage: box.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
work=$(mktemp -d)
socket=vorn-box-$$
trap 'tmux -L "$socket" kill-server 2> /dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

# A 16-bit little-endian number at byte offset of file.
word_at() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }

# format IMAGE SIZE_KB LABEL SERIAL: a floppy with a fixed OEM name.
format() {
  mformat -C -f "$2" -v "$3" -N "$4" -i "$1" ::
  printf 'MSDOS5.0' | dd of="$1" bs=1 seek=3 conv=notrunc 2> /dev/null
}

make_box() {
  mkdir -p box
  quest="box/Space Quest (1986)(Sierra)(Disk 1 of 2).img"
  format "$quest" 1440 SQ1 0d1a1986
  mmd -i "$quest" ::DATA
  put "$quest" SQ.EXE 3000 '1986-10-01 12:00:00' sierra
  put "$quest" README.TXT 700 '1986-10-01 12:00:00'
  put "$quest" DATA/RESOURCE.001 5000 '1986-10-02 08:30:00'
  put "$quest" "Space Quest Manual.txt" 50 '1986-10-01 12:00:00'
  mattrib -i "$quest" +h ::README.TXT

  format box/utils.img 720 UTILS 1a2b3c4d
  put box/utils.img PKUNZIP.EXE 2900 '1993-02-01 02:04:00'
  put box/utils.img GAME.EXE 3000 '1991-01-01 00:00:00' sierra
  put box/utils.img README.TXT 10 '1991-01-01 00:00:00'

  # LOST.TXT's chain is made to start on GOOD.TXT's first cluster: the root
  # starts after the boot sector and two FATs of 9 sectors; the label, then
  # GOOD.TXT and LOST.TXT are its entries 0, 1 and 2, the cluster at byte 26.
  format box/damaged.img 1440 DAMAGED 33333333
  put box/damaged.img GOOD.TXT 1500 '1991-03-07 09:05:00'
  put box/damaged.img LOST.TXT 1500 '1991-03-07 09:05:00'
  good_cluster=$(word_at box/damaged.img $((19 * 512 + 32 + 26)))
  printf "\\x$(printf %02x $((good_cluster & 255)))\\x$(printf %02x $((good_cluster >> 8)))" |
    dd of=box/damaged.img bs=1 seek=$((19 * 512 + 64 + 26)) conv=notrunc 2> /dev/null

  yes 'no FAT here' | head -c 4096 > box/garbage.img
  echo "not an image" > box/notes.txt
}

make_box

# Intro; End on the options screen as the box presets it; n at the end.
"$vorn" --display none --box box --keys 'x{End}n' --printer box.prn > stdout 2> stderr
status=$?
[ "$status" -eq 1 ] || fail "box: exit status $status, not 1; stderr: $(cat stderr)"

# The expected bytes with each image's SHA-256 in place of {sha256 NAME}.
cp "$here/box.expected" expected.prn
for image in box/*.img; do
  name=$(basename "$image")
  sum=$(sha256sum "$image" | cut -d' ' -f1)
  sed -i "s|{sha256 $name}|$sum|" expected.prn
done
cmp expected.prn box.prn || {
  fail "box: printout differs from box.expected"
  diff <(tr -d '\r' < expected.prn) <(tr -d '\r' < box.prn) | head -20
}

# The closing message: the image that is none, and the cross-linked file, named once.
grep -qF "vorn: 1 disk could not be catalogued:" stderr &&
  grep -qF "vorn:   $work/box/garbage.img: not a FAT disk image (" stderr &&
  grep -qF "vorn: 1 file is damaged on its disk image, its contents not read whole:" stderr &&
  grep -qF "vorn:   $work/box/damaged.img:\\LOST.TXT: cross-linked at cluster $good_cluster" stderr &&
  [ "$(grep -c 'LOST.TXT' stderr)" -eq 1 ] &&
  grep -qxF "vorn:   box/notes.txt: not a disk image" stderr ||
  fail "box: closing message: $(cat stderr)"
grep -q 'disk 1 of' stderr && fail "box: a progress line on a standard error that is no terminal"

# The same catalogue as text: the Index and the Duplicates read back.
"$vorn" --display none --box box --keys 'x{End}n' --printer box.txt > /dev/null 2>&1
index=$(sed -n '/> Index$/,/> Duplicates$/p' box.txt)
grep -qE '(^| {2,})README  \.TXT 3:1 4:1( |$)' <<< "$index" || fail "index: README.TXT on disks 3 and 4: $index"
grep -qE '^LOST    \.TXT 1:1( |$)' <<< "$index" || fail "index: LOST.TXT on disk 1: $index"
grep -qF 'Space Quest Manual.txt = SPACEQ~1.TXT 3:1' <<< "$index" ||
  fail "index: the long name beside its 8.3 name: $index"
grep -q 'RESOURCE' <<< "$index" || fail "index: RESOURCE.001 is missing: $index"
grep -q 'DATA' <<< "$index" && fail "index: a directory is indexed: $index"
duplicates=$(sed -n '/> Duplicates$/,$p' box.txt)
sierra=$(yes sierra | head -c 3000 | sha256sum | cut -d' ' -f1)
grep -qE "^ +3000 +2 +3000  $sierra\$" <<< "$duplicates" &&
  grep -qE '^ +3:1 \\SQ\.EXE   4:1 \\GAME\.EXE$' <<< "$duplicates" &&
  grep -qE '^1 file in 2 places; the extra copies take 3000 bytes\.$' <<< "$duplicates" ||
  fail "duplicates: $duplicates"
grep -q 'GOOD.TXT' <<< "$duplicates" && fail "duplicates: a damaged chain counted: $duplicates"

# Bad command lines: refused before the screen is taken, status 2, no printout.
mkdir -p nothing
echo text > nothing/readme.txt
mkfifo fifo.img
bad_lines=(
  "--box nothing|vorn: --box: folder 'nothing' holds no disk image file"
  "--box missing.img|vorn: --box: 'missing.img' is not an existing disk image file or folder"
  "--box fifo.img|vorn: --box: 'fifo.img' is not a regular file or folder"
  "--box box --drive A=box|vorn: --box puts its images in drive A:"
  "--box box -- C:\\|vorn: --box takes no PATH"
  "--box-names label|vorn: --box-names needs --box"
)
for line in "${bad_lines[@]}"; do
  args=${line%%|*}
  message=${line#*|}
  # shellcheck disable=SC2086
  "$vorn" --display none --keys 'x{End}n' --printer bad.prn $args > stdout 2> stderr
  status=$?
  [ "$status" -eq 2 ] || fail "$args: exit status $status, not 2"
  grep -qF -- "$message" stderr || fail "$args: message: $(cat stderr)"
  [ ! -e bad.prn ] || fail "$args: a printout was made"
done

# The box's own troubles: catalogued all the same, named at the end, status 1.
mkdir -p odd
cp box/utils.img "odd/ctl$(printf '\001')name.img"
ln -s ../box/utils.img odd/again.img
"$vorn" --display none --box odd box/utils.img --keys 'x{End}n' --printer odd.txt > stdout 2> stderr
status=$?
[ "$status" -eq 1 ] || fail "odd box: exit status $status, not 1"
grep -qF 'vorn:   odd/again.img: the same file as box/utils.img, catalogued once' stderr ||
  fail "odd box: the same file twice: $(cat stderr)"
grep -qF 'vorn:   odd/ctl\x01name.img: its name holds control characters, printed as _' stderr ||
  fail "odd box: the control character: $(cat stderr)"
grep -q '> ctl_name$' odd.txt || fail "odd box: the Floppy Name of ctl\\x01name"
[ "$(grep -c -e '> utils$' -e '> again$' odd.txt)" -eq 1 ] ||
  fail "odd box: utils.img catalogued other than once"
# ctl_name.img is a copy of utils.img, the box's first disk.
grep -qE '^     FAT12 MSDOS5\.0 .*  same as 1$' odd.txt || fail "odd box: the copy of disk 1 is not marked"
grep -qE '^     sha256 [0-9a-f]{64}  737280 bytes  odd/ctl_name\.img$' odd.txt ||
  fail "odd box: the Disks do not name odd/ctl_name.img as given"

# Archives in the box: a zip of three images and a 7z of two, each image a
# disk named from its name inside, in natural order within its archive's
# place; the printout byte for byte the one the images themselves give but
# for their names in the Disks table (each as given); the manifest names each member with
# its own SHA-256; a zip without an image is a bad disk of the box.
mkdir -p arc
for i in 1 2 3 4 5; do
  format "arc/disk$i.img" 720 "DISK$i" "1000000$i"
  put "arc/disk$i.img" "FILE$i.TXT" $((100 * i)) '1991-03-07 09:05:00'
done
(cd arc && zip -q ../a-set.zip disk3.img disk1.img disk2.img && 7z a -bd -bso0 ../b-pair.7z disk5.img disk4.img)
zip -q c-docs.zip box/notes.txt
"$vorn" --display none --box b-pair.7z c-docs.zip a-set.zip --keys 'x{End}n' --printer arc.prn \
  --manifest arc.csv > stdout 2> stderr
status=$?
[ "$status" -eq 1 ] || fail "archives: exit status $status, not 1; stderr: $(cat stderr)"
grep -qxF "vorn:   $work/c-docs.zip: a zip archive with no disk image inside" stderr ||
  fail "archives: the zip without an image is not reported: $(cat stderr)"
"$vorn" --display none --box arc/disk1.img arc/disk2.img arc/disk3.img arc/disk4.img arc/disk5.img \
  c-docs.zip --keys 'x{End}n' --printer plain.prn > /dev/null 2>&1 ||
  [ $? -eq 1 ] || fail "archives: the images themselves"
sed -e 's|a-set\.zip:|arc/|' -e 's|b-pair\.7z:|arc/|' arc.prn | cmp -s - plain.prn ||
  fail "archives: printout differs from the images' own: $(diff <(tr -d '\r' < arc.prn) <(tr -d '\r' < plain.prn) | head -20)"
grep -q 'a-set\.zip:disk1\.img$' <(tr -d '\r' < arc.prn) ||
  fail "archives: the Disks table does not name a-set.zip:disk1.img"
python3 - "$work" arc.csv <<'EOF_PY' || fail "archives: manifest"
import csv, hashlib, sys
work, manifest = sys.argv[1], sys.argv[2]
disks = [r for r in csv.DictReader(open(manifest, newline="")) if r["record"] == "disk"]
names = [(r["disk"], r["image file"]) for r in disks]
want = [(f"disk{i}", f"{a}:disk{i}.img") for i, a in
        [(1, "a-set.zip"), (2, "a-set.zip"), (3, "a-set.zip"), (4, "b-pair.7z"), (5, "b-pair.7z")]]
want.append(("c-docs", "c-docs.zip"))
assert names == want, names
for row in disks:
    if row["disk"] == "c-docs":
        assert row["reason"] == "a zip archive with no disk image inside", row
        continue
    image = open(f"{work}/arc/{row['disk']}.img", "rb").read()
    assert row["image sha256"] == hashlib.sha256(image).hexdigest(), row
EOF_PY

# The progress line in tmux: a first disk of 2,000 files prints more than
# the FIFO holds while its reader (held open here) reads nothing yet, so
# vorn waits with the line showing; once read, it ends and the line is gone.
if command -v tmux > /dev/null; then
  mkdir -p progress
  format progress/big.img 1440 BIG 44444444
  mkdir -p many
  for i in $(seq -w 1 200); do : > "many/F$i.TXT"; done
  for d in 0 1 2 3 4 5 6 7 8 9; do
    mmd -i progress/big.img "::D$d"
    mcopy -i progress/big.img many/* "::D$d"
  done
  cp box/utils.img progress/small.img
  mkfifo printer.fifo
  tm() { tmux -L "$socket" "$@"; }
  tm -f /dev/null new-session -d -x 80 -y 25 -s box "env PS1='$ ' bash --norc --noprofile"
  tm set-option -t box status off > /dev/null
  # Opened after the tmux server started, so that only this shell holds it.
  exec 3<> printer.fifo
  tm send-keys -t box -l "cd '$work' && '$vorn' --display none --box progress --keys 'x{End}n' --printer printer.fifo; echo \"exit=\$?\" > status"
  tm send-keys -t box Enter
  seen=
  for _ in $(seq 200); do
    tm capture-pane -p -t box > screen
    if grep -q '^disk 1 of 2: big$' screen; then
      seen=yes
      break
    fi
    sleep 0.05
  done
  [ -n "$seen" ] || fail "progress: no line 'disk 1 of 2: big'; the screen was: $(cat screen)"
  # A reader of its own, then the shell lets go of the FIFO: the reader ends
  # with vorn's end, whether vorn still waits or has ended already.
  exec 4< printer.fifo
  cat <&4 > progress.prn 4<&- 3<&- &
  reader=$!
  exec 3<&- 4<&-
  for _ in $(seq 200); do [ -s status ] && break; sleep 0.05; done
  [ "$(cat status 2> /dev/null)" = "exit=0" ] || fail "progress: $(cat status 2> /dev/null)"
  tm capture-pane -p -t box > screen
  grep -q 'disk [12] of 2' screen && fail "progress: the line was not cleared: $(cat screen)"
  grep -qF "vorn: printout written to $work/printer.fifo" screen ||
    fail "progress: no notice of the printout: $(cat screen)"
  wait "$reader"
  grep -q 'small' progress.prn || fail "progress: the second disk is not in the printout"
else
  echo "tmux is not installed: the progress line is not checked"
fi

finish box
