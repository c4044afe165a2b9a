#!/usr/bin/env bash
# Archives' members in the record, headless: archives made by zip (-0 and
# -9), lha, arj and arc, a nested ZIP, a ZIP with one byte of a member's
# data changed, a ZIP bomb and a ZIP with a ".." name, put on mtools
# floppies; each member's name, size and SHA-1 in the manifest against what
# unzip, lha, arj and arc extract; the bad CRC damaged (named at the end,
# status 1), the bomb not decoded, the ".." name recorded as stored and
# nothing written; the DAT's roms and --verify; --no-members; a box's back
# matter read back as text for the Index, the Duplicates and the Archives.
# Usage: archive_members.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export LC_ALL=C.UTF-8

# The files the archives hold: text that packs, bytes that do not, a folder.
mkdir src
(cd src && seq 1 4000 > MANUAL.TXT && printf 'hello world\n' > README.TXT &&
  head -c 6000 /dev/urandom > DATA.BIN && mkdir DOCS && seq 5 900 > DOCS/NOTES.TXT &&
  seq 1 3000 > SEQ.TXT && yes 'the quick brown fox' | head -c 20000 > REPEAT.TXT)
touch -d '1991-03-07 09:05:58' src/* src/DOCS/*
# (Debian's arc 5.21q loses the last byte of some squeezed files it
# extracts, MANUAL.TXT among them: its archive holds files it extracts whole,
# one squeezed, one crunched.)
mkdir arch
(cd src && zip -q -9 -r ../arch/PKG9.ZIP MANUAL.TXT README.TXT DOCS &&
  zip -q -0 ../arch/PKG0.ZIP MANUAL.TXT DATA.BIN &&
  lha -aq ../arch/PKG.LZH MANUAL.TXT README.TXT DATA.BIN > /dev/null &&
  arj a ../arch/PKG.ARJ MANUAL.TXT README.TXT DATA.BIN > /dev/null &&
  arc a ../arch/PKG.ARC SEQ.TXT REPEAT.TXT README.TXT DATA.BIN > /dev/null) ||
  fail "making the archives"
cp arch/PKG9.ZIP INNER.ZIP
(cd src && zip -q -0 ../arch/OUTER.ZIP README.TXT) && zip -q -9 arch/OUTER.ZIP INNER.ZIP
# One byte of a stored member's data changed: its CRC no longer matches.
(cd src && zip -q -0 ../arch/BADCRC.ZIP MANUAL.TXT README.TXT)
at=$(grep -abo '^2000$' arch/BADCRC.ZIP | head -1 | cut -d: -f1)
printf 'X' | dd of=arch/BADCRC.ZIP bs=1 seek="$at" conv=notrunc 2> /dev/null
# A bomb: 70,000,000 zero bytes packed more than a thousand to one.
head -c 70000000 /dev/zero > ZEROS.BIN
zip -q -9 arch/BOMB.ZIP ZEROS.BIN
rm ZEROS.BIN
# A name that climbs out: "AA/EVIL.TXT" patched to "../EVIL.TXT" in both headers.
mkdir AA && printf 'evil\n' > AA/EVIL.TXT && zip -q -0 arch/DOTDOT.ZIP AA/EVIL.TXT
for at in $(grep -abo 'AA/EVIL.TXT' arch/DOTDOT.ZIP | cut -d: -f1); do
  printf '../' | dd of=arch/DOTDOT.ZIP bs=1 seek="$at" conv=notrunc 2> /dev/null
done

mformat -C -f 1440 -v ARCHIVES -i disk.img ::
mmd -i disk.img ::PKGS
mcopy -m -i disk.img arch/PKG9.ZIP arch/PKG0.ZIP arch/PKG.LZH arch/PKG.ARJ arch/PKG.ARC \
  arch/OUTER.ZIP ::PKGS
mcopy -m -i disk.img src/MANUAL.TXT arch/BADCRC.ZIP arch/BOMB.ZIP arch/DOTDOT.ZIP ::

keys='x{Right}{Down}ARCH{Down}{Down}{Down}{Down}{Right}{End}n'
run() {  # image, then vorn's options
  local image=$1
  shift
  "$vorn" --display none --drive "A=$image" --keys "$keys" --printer out.prn "$@" > stdout 2> stderr
}

mkdir empty_cwd
(cd empty_cwd && run ../disk.img --manifest ../m.csv)
status=$?
[ "$status" -eq 1 ] || fail "a damaged member: exit status $status, not 1; stderr: $(cat empty_cwd/stderr)"
[ -z "$(ls empty_cwd | grep -v '^std\|^out.prn$')" ] || fail "files written: $(ls empty_cwd)"
[ ! -e EVIL.TXT ] && [ ! -e "$work/../EVIL.TXT" ] || fail "a member was extracted"
grep -q 'BADCRC.ZIP>MANUAL.TXT: the CRC-32 does not match' empty_cwd/stderr ||
  fail "the bad CRC is not named at the end: $(cat empty_cwd/stderr)"

# member rows: archive, name -> size, state, sha1, method, stored crc, reason.
python3 - m.csv > members.txt << 'EOF' || fail "the manifest's member rows"
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))
header = rows[0]
for row in rows[1:]:
    if row[0] == "member":
        assert len(row) == len(header) + 2, row
        print("\t".join([row[3], row[4], row[6], row[9], row[13], row[22], row[23], row[21]]))
EOF

# Each tool's extraction against the member rows of its archive.
extract() {  # archive folder
  case "$1" in
    *.ZIP) unzip -qq -o "arch/$1" -d "$2" ;;
    *.LZH) (cd "$2" && lha -xq "../arch/$1" > /dev/null) ;;
    *.ARJ) (cd "$2" && arj x -y "../arch/$1" > /dev/null) ;;
    *.ARC) (cd "$2" && arc x "../arch/$1" > /dev/null) ;;
  esac
}
for archive in PKG9.ZIP PKG0.ZIP PKG.LZH PKG.ARJ PKG.ARC OUTER.ZIP; do
  rm -rf out && mkdir out
  extract "$archive" out || fail "$archive: its tool did not extract it"
  (cd out && find . -type f | sed 's|^\./||' | sort | while read -r f; do
    printf '%s\t%s\t%s\n' "$f" "$(stat -c %s "$f")" "$(sha1sum < "$f" | cut -d' ' -f1)"
  done) > tool.txt
  awk -F'\t' -v a="\\PKGS\\$archive" '$1 == a && $4 == "listed" && $5 != "" {
    print $2 "\t" $3 "\t" $5 }' members.txt | sort > vorn.txt
  diff tool.txt vorn.txt > /dev/null || fail "$archive: the manifest differs from its tool: $(diff tool.txt vorn.txt)"
done
# The ZIP inside, against unzip of the same file.
rm -rf out && mkdir out && unzip -qq INNER.ZIP -d out
(cd out && find . -type f | sed 's|^\./||' | sort | while read -r f; do
  printf '%s\t%s\n' "$f" "$(sha1sum < "$f" | cut -d' ' -f1)"
done) > tool.txt
awk -F'\t' '$1 == "\\PKGS\\OUTER.ZIP>INNER.ZIP" && $5 != "" { print $2 "\t" $5 }' members.txt |
  sort > vorn.txt
diff tool.txt vorn.txt > /dev/null || fail "the nested ZIP: $(diff tool.txt vorn.txt)"

expect_member() {  # archive name state method-or-empty reason-start
  awk -F'\t' -v a="$1" -v n="$2" -v s="$3" -v m="$4" -v r="$5" '
    $1 == a && $2 == n && $4 == s && (m == "" || $6 == m) && index($8, r) == 1 { found = 1 }
    END { exit !found }' members.txt || fail "no member $1 $2 $3 $4 '$5' in: $(cat members.txt)"
}
expect_member '\BADCRC.ZIP' MANUAL.TXT damaged stored 'the CRC-32 does not match'
expect_member '\BADCRC.ZIP' README.TXT listed stored ''
expect_member '\BOMB.ZIP' ZEROS.BIN 'not decoded' deflated 'a decompression bomb'
expect_member '\DOTDOT.ZIP' ../EVIL.TXT listed stored ''
expect_member '\PKGS\PKG9.ZIP' DOCS/ listed stored ''
awk -F'\t' '$1 == "\\PKGS\\PKG.ARJ" && $2 == "MANUAL.TXT" && (length($7) != 8 || $7 ~ /[^0-9a-f]/) { bad = 1 }
  $1 == "\\PKGS\\PKG.ARC" && $2 == "SEQ.TXT" && (length($7) != 4 || $7 ~ /[^0-9a-f]/) { bad = 1 }
  END { exit bad }' members.txt ||
  fail "stored CRCs: $(cat members.txt)"

# The DAT: members as roms of the disk's game, the ".." step written "_".
run disk.img --manifest m.dat
grep -q '<rom name="PKGS\\PKG9.ZIP\\DOCS\\NOTES.TXT" size="' m.dat || fail "no member rom in the DAT"
grep -q '<rom name="PKGS\\OUTER.ZIP\\INNER.ZIP\\MANUAL.TXT"' m.dat || fail "no nested rom in the DAT"
grep -q '<rom name="DOTDOT.ZIP\\_\\EVIL.TXT"' m.dat || fail "the .. step is in a rom name"
xmllint --noout m.dat || fail "the DAT is not well-formed XML"

# Verify compares members as entries, against both forms.
for manifest in m.csv m.dat; do
  run disk.img --verify "$manifest"
  grep -q "vorn: verified against $work/$manifest: nothing differs" stderr ||
    fail "verify $manifest: $(cat stderr)"
done
# Every entry and member of the CSV compared.
run disk.img --verify m.csv
grep -q "nothing differs (1 disk, $(grep -c '^\(entry\|member\),' m.csv) entries)" stderr ||
  fail "verify counts: $(cat stderr)"
cp disk.img pristine.img
mdel -i disk.img ::PKGS/PKG0.ZIP
(cd src && zip -q -0 ../PKG0.ZIP MANUAL.TXT README.TXT)
mcopy -m -i disk.img PKG0.ZIP ::PKGS
run disk.img --verify m.csv
mv pristine.img disk.img
grep -q 'missing \\PKGS\\PKG0.ZIP\\DATA.BIN on ARCH' stderr &&
  grep -q 'new \\PKGS\\PKG0.ZIP\\README.TXT on ARCH' stderr ||
  fail "verify a changed archive: $(cat stderr)"

# --no-members: the files alone.
run disk.img --manifest plain.csv --no-members
grep -q '^member,' plain.csv && fail "--no-members wrote member rows"
grep -q '^entry,ARCH,.*,\\PKGS,PKG9.ZIP,' plain.csv || fail "--no-members: no entry of the archive"

# The box's back matter as text: members in the Index and the Duplicates,
# and the Archives section with each archive's members.
mkdir box
cp disk.img box/disk1.img
mformat -C -f 1440 -v SECOND -i box/disk2.img ::
mcopy -m -i box/disk2.img src/README.TXT arch/PKG.LZH ::
"$vorn" --display none --box box --keys 'x{End}n' --printer box.txt > stdout 2> stderr
tr -d '\017\022' < box.txt | awk '/-> Index/,0' > back.txt
for text in 'MANUAL.TXT in \PKGS\PKG9.ZIP 1:1' 'NOTES.TXT in \PKGS\OUTER.ZIP>INNER.ZIP' \
  'README.TXT in \PKG.LZH 2:1' '1:1 \MANUAL.TXT' '1:1 \PKGS\PKG.ARJ>MANUAL.TXT' \
  '2:1 \README.TXT' '1:1 \PKGS\OUTER.ZIP>INNER.ZIP   1:1 \PKGS\PKG9.ZIP' \
  '-> Archives' '1:1  \PKGS\PKG.ARC  ARC, 4 members' '1:1  \PKGS\OUTER.ZIP>INNER.ZIP  ZIP, 4 members' \
  '2:1  \PKG.LZH  LZH, 3 members'; do
  grep -qF -- "$text" back.txt || fail "the back matter has no '$text'"
done
grep -qE '^  MANUAL\.TXT +18893 1991-03-07 deflated +DOCS/ ' back.txt ||
  fail "no member row in the Archives"
grep -qE 'MANUAL\.TXT +[0-9]+ 1991-03-07 DAMAGED' back.txt || fail "the damaged member is not marked"
grep -qE 'ZEROS\.BIN +70000000 [0-9-]+ deflated\*' back.txt || fail "the bomb is not marked not decoded"
grep -qF 'BADCRC.ZIP>MANUAL.TXT' box.txt || fail "the damaged member is not on the paper's damaged list"

finish archive_members
