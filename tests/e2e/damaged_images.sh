#!/usr/bin/env bash
# Damaged sector images whose decoder crashes (libdsk on a one-byte change or
# a truncation of dsktrans's output), each in the middle of a box of three:
# the box ends, the bad disk is named with its decoder's failure on the paper,
# in the closing message and in the manifest, the manifest is whole, the
# status is 1, and no image is changed by the run. The mutations were chosen
# because libdsk crashes on them when it runs inside the reading process.
# Usage: damaged_images.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mtools_common.bash
source "$here/mtools_common.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# Under a sanitizer the allocator is another and a crash is the sanitizer's
# report: there only the box's end, the whole manifest and the unchanged
# images are checked.
sanitized=false
ldd "$vorn" 2> /dev/null | grep -q -e libasan -e libtsan && sanitized=true

for tool in dsktrans mformat mcopy; do
  command -v "$tool" > /dev/null || { echo "damaged_images: needs $tool"; exit 1; }
done

# The disk every sector image is made from: 720 KB, two files.
mformat -C -f 720 -v SECTORS -N 12345678 -i base.img ::
yes hello | head -c 3000 | store base.img A.TXT '1991-03-07 09:05:00'
seq 1 4000 | store base.img B.TXT '1991-03-07 09:05:00'

# set FILE OFFSET VALUE: one byte of FILE set to VALUE (decimal).
set_byte() {
  printf "$(printf '\\%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc 2> /dev/null
}

# The cases: dsktrans's type, then "cut N" (the first N bytes kept) or
# "set OFFSET VALUE", and the decoder's failure the reason must name (an
# extended regular expression: how a damaged heap fails may vary with the
# parent's heap the child starts from).
cases=(
  "copyqm|cut 314|segmentation fault"
  "copyqm|set 6191 253|segmentation fault"
  "tele|set 208 149|aborted: \\*\\*\\* stack smashing detected \\*\\*\\*"
  "tele|set 25046 247|aborted: \\*\\*\\* stack smashing detected \\*\\*\\*"
  "dsk|set 323 174|segmentation fault"
  "edsk|set 277 0|arithmetic fault"
  "cfi|set 170 255|(segmentation fault|aborted: malloc)"
  "ldbs|set 76 0|arithmetic fault"
)

# A CopyQM image holds the time it was made (bytes 107 to 110, and 132, its
# header's sum): pinned, so the offsets above meet the same bytes on every run.
pin_copyqm_time() {
  set_byte "$1" 107 183
  set_byte "$1" 108 40
  set_byte "$1" 109 37
  set_byte "$1" 110 94
  set_byte "$1" 132 82
}

for case in "${cases[@]}"; do
  IFS='|' read -r type mutation failure <<< "$case"
  name="$type ${mutation// /-}"
  rm -rf box
  mkdir box
  mformat -C -f 1440 -v FIRST -N 11111111 -i box/1-first.img ::
  echo first | store box/1-first.img FIRST.TXT '1991-03-07 09:05:00'
  mformat -C -f 1440 -v LAST -N 33333333 -i box/3-last.img ::
  echo last | store box/3-last.img LAST.TXT '1991-03-07 09:05:00'
  dsktrans -itype raw -otype "$type" base.img "bad.$type" > /dev/null 2>&1 ||
    { fail "$name: dsktrans made no $type image"; continue; }
  [ "$type" = copyqm ] && pin_copyqm_time "bad.$type"
  read -r verb a b <<< "$mutation"
  if [ "$verb" = cut ]; then
    head -c "$a" "bad.$type" > box/2-bad.img
  else
    cp "bad.$type" box/2-bad.img
    set_byte box/2-bad.img "$a" "$b"
  fi
  sha256sum box/* > before.sums

  "$vorn" --display none --box box --keys 'x{End}n' --printer box.txt --manifest box.csv \
    > stdout 2> stderr
  status=$?
  sha256sum --quiet -c before.sums > /dev/null 2>&1 || fail "$name: an image was changed by the run"
  grep -q 'LAST    \.TXT' box.txt || fail "$name: the printout stops before the last disk"
  if $sanitized; then
    failure=""
  else
    [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1; stderr: $(head -c 600 stderr)"
    grep -qF "box/2-bad.img: a damaged " stderr && grep -qE "\(its decoder failed: $failure" stderr ||
      fail "$name: the closing message does not name the failure: $(head -c 600 stderr)"
    grep -qE "its decoder failed: $failure" box.txt || fail "$name: the printout does not name the failure"
  fi
  python3 - box.csv "$failure" << 'PY' || fail "$name: manifest"
import csv, re, sys
try:
    rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))
except OSError as error:
    sys.exit(f"no manifest: {error}")
disks = [r for r in rows if r[0] == "disk"]
problems = []
if rows[-1][:1] != ["end"] or "complete" not in rows[-1] or "incomplete" in rows[-1]:
    problems.append(f"last row {rows[-1]}")
if len(disks) != 3:
    problems.append(f"{len(disks)} disk rows")
elif sys.argv[2] and not re.search(sys.argv[2], disks[1][-1]):
    problems.append(f"the bad disk's reason is {disks[1][-1]!r}")
if not any("LAST.TXT" in r for r in rows):
    problems.append("no entry of the last disk")
print("; ".join(problems)) if problems else None
sys.exit(1 if problems else 0)
PY
done

# Archives: a crashing image inside a zip, an encrypted member beside a good
# one, and a zip of only encrypted members; each named, status 1, the box
# read to its end, no file changed.
rm -rf box
mkdir box
cp base.img plain.img
dsktrans -itype raw -otype tele base.img crash.td0 > /dev/null 2>&1
set_byte crash.td0 208 149
zip -q -j box/1-crash.zip crash.td0
zip -q -j box/2-mixed.zip plain.img
cp base.img secret.img
zip -q -j -P secret box/2-mixed.zip secret.img
zip -q -j -P secret box/3-secret.zip secret.img
cp base.img box/4-last.img
sha256sum box/* > before.sums
"$vorn" --display none --box box --keys 'x{End}n' --printer box.txt --manifest box.csv \
  > stdout 2> stderr
status=$?
[ "$status" -eq 1 ] || fail "archives: exit status $status, not 1; stderr: $(cat stderr)"
sha256sum --quiet -c before.sums > /dev/null 2>&1 || fail "archives: an archive was changed by the run"
$sanitized ||
  grep -qF "1-crash.zip:crash.td0: a damaged TeleDisk image (its decoder failed: aborted: *** stack smashing" stderr ||
  fail "archives: the crash inside the zip is not named: $(cat stderr)"
grep -qF "box/2-mixed.zip: encrypted, left out: secret.img" stderr ||
  fail "archives: the encrypted member is not named: $(cat stderr)"
grep -qF "3-secret.zip: a zip archive whose members are all encrypted, left out: secret.img" stderr ||
  fail "archives: the archive of encrypted members is not named: $(cat stderr)"
grep -q 'end,.*,complete' box.csv || fail "archives: the manifest is not whole"
[ "$(grep -c '^disk,' box.csv)" -eq 4 ] || fail "archives: not four disks in the manifest"

finish damaged_images
