#!/usr/bin/env bash
# Makes docs/box-disks.png and docs/box-index.png, the README's pictures of
# a box's back matter: a small box of floppy images made with mtools,
# catalogued with --box into a PDF, whose Disks and Index pages pdftoppm
# renders (the top of each page).
# Usage: docs/make_box_pictures.sh [BUILD_DIR]   (default build/release)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/release}"
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "make_box_pictures.sh: $vorn is not built" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TZ=UTC MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null SOURCE_DATE_EPOCH=668336700

put() {  # image path bytes date [content-seed]
  head -c "$3" < <(yes "${5:-$2}") > "$work/file"
  touch -d "$4" "$work/file"
  mcopy -m -i "$1" "$work/file" "::$2"
}

mkdir "$work/box"
cd "$work/box"
quest1="Space Quest (1986)(Sierra)(Disk 1 of 2).img"
quest2="Space Quest (1986)(Sierra)(Disk 2 of 2).img"
mformat -C -f 720 -v SQ1 -N 0d1a1986 -i "$quest1" ::
put "$quest1" SQ.EXE 64512 '1986-10-01 12:00:00'
put "$quest1" README.TXT 1210 '1986-10-01 12:00:00' sierra
put "$quest1" RESOURCE.001 301248 '1986-10-01 12:00:00'
mformat -C -f 720 -v SQ2 -N 0d1a1987 -i "$quest2" ::
put "$quest2" README.TXT 1210 '1986-10-01 12:00:00' sierra
put "$quest2" RESOURCE.002 388096 '1986-10-01 12:00:00'
mformat -C -f 1440 -v UTILS -N 1a2b3c4d -i utils.img ::
mmd -i utils.img ::NORTON
put utils.img NORTON/NU.EXE 139264 '1990-06-01 09:00:00'
put utils.img NORTON/README.TXT 5120 '1990-06-01 09:00:00'
put utils.img PKZIP.EXE 42166 '1993-02-01 02:04:00'
put utils.img PKUNZIP.EXE 29378 '1993-02-01 02:04:00'
mformat -C -f 1440 -v BACKUP -N 19910307 -i "backup 2.img" ::
mmd -i "backup 2.img" ::LETTERS
put "backup 2.img" LETTERS/BANK.DOC 10240 '1991-02-14 10:10:00'
put "backup 2.img" LETTERS/TAXES.DOC 20480 '1991-03-01 16:30:00'
put "backup 2.img" PKUNZIP.EXE 29378 '1993-02-01 02:04:00'
put "backup 2.img" SQ.EXE 64512 '1986-10-01 12:00:00'
head -c 4096 /dev/zero > "backup 10.img"

"$vorn" --display none --box . --keys 'x{End}n' --printer "$work/box.pdf" 2> /dev/null || true
pages=$(pdfinfo "$work/box.pdf" | awk '/^Pages:/ { print $2 }')
# The Disks (with the Sets), the Index and the Duplicates are the last three pages.
disks=$((pages - 2))
index=$((pages - 1))
pdftoppm -png -r 100 -f "$disks" -l "$disks" -x 0 -y 0 -W 850 -H 470 -singlefile \
  "$work/box.pdf" "$here/docs/box-disks"
pdftoppm -png -r 100 -f "$index" -l "$index" -x 0 -y 0 -W 850 -H 200 -singlefile \
  "$work/box.pdf" "$here/docs/box-index"
echo "made docs/box-disks.png (page $disks) and docs/box-index.png (page $index)"
