#!/usr/bin/env bash
# Makes the fuzz targets' seeds in the folders beside this script, with the
# tools that make the real thing: FAT images with mtools and sfdisk,
# manifests written by vorn, terminal key sequences from terminfo (tput),
# and the key scripts the end-to-end tests type.
# Usage: make_seeds.sh VORN_BINARY
set -euo pipefail

seeds=$(cd "$(dirname "$0")" && pwd)
vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC SOURCE_DATE_EPOCH=668336700 LC_ALL=C.UTF-8
mkdir -p "$seeds"/{fat_image,manifest_reader,key_decoder,key_script}

# --- FAT images: 64-sector floppies with a subdirectory, a long name, a
# deleted file; and the same on an MBR disk's first partition.
printf 'hello\r\n' > "$work/a.txt"
tiny() {  # IMAGE[@@OFFSET] LABEL
  mformat -C -i "$1" -T 64 -h 1 -s 8 -c 1 -r 1 -v "$2" -N 19910307 ::
  mmd -i "$1" ::SUB
  mcopy -i "$1" "$work/a.txt" "::SUB/A long name.txt"
  mcopy -i "$1" "$work/a.txt" ::GONE.TXT
  mcopy -i "$1" "$work/a.txt" ::KEPT.TXT
  mdel -i "$1" ::GONE.TXT
}
rm -f "$seeds/fat_image/floppy.img" "$seeds/fat_image/disk.img"
tiny "$seeds/fat_image/floppy.img" TINY
truncate -s $((72 * 512)) "$seeds/fat_image/disk.img"
printf 'label: dos\nstart=8, size=64, type=1\n' | sfdisk -q "$seeds/fat_image/disk.img"
tiny "$seeds/fat_image/disk.img@@4096" PART

# --- ImageDisk files: a 160 KB floppy through dsktrans, whole and cut
# inside its fourth track.
mkdir -p "$seeds/imd_tracks"
mformat -C -f 160 -v IMD -N 19910307 -i "$work/imd.img" ::
mcopy -i "$work/imd.img" "$work/a.txt" ::A.TXT
dsktrans -otype imd "$work/imd.img" "$seeds/imd_tracks/floppy.imd" > /dev/null 2>&1
python3 - "$seeds/imd_tracks/floppy.imd" "$seeds/imd_tracks/cut.imd" <<'EOF_PY'
import sys
data = open(sys.argv[1], "rb").read()
at = data.index(b"\x1a") + 1
for _ in range(3):
    count, size, flags = data[at + 3], data[at + 4], data[at + 2]
    at += 5 + count * (1 + bool(flags & 0x80) + bool(flags & 0x40))
    for _ in range(count):
        at += 1 + (0 if data[at] == 0 else 1 if data[at] % 2 == 0 else 128 << size)
open(sys.argv[2], "wb").write(data[:at + 20])
EOF_PY

# --- Manifests: a box of the two images above, as CSV and as DAT.
mkdir -p "$work/box"
cp "$seeds/fat_image/floppy.img" "$work/box/one.img"
cp "$seeds/fat_image/floppy.img" "$work/box/two.img"
mcopy -i "$work/box/two.img" "$work/a.txt" "::Comma, semi;colon.txt"
for format in csv dat; do
  (cd "$work" && "$vorn" --display none --box box --keys 'x{End}n' --printer /dev/null \
    --manifest "$seeds/manifest_reader/box.$format" --manifest-format "$format" > /dev/null 2>&1) || true
done

# --- Terminal keys: each terminal's cursor, editing and function keys, as
# terminfo gives them, after a first byte of 255 (no silence between them).
for term in xterm linux vt220 screen; do
  {
    printf '\377'
    for cap in kcuu1 kcud1 kcub1 kcuf1 khome kend kpp knp kich1 kdch1 kbs \
      kf1 kf2 kf3 kf4 kf5 kf6 kf7 kf8 kf9 kf10 kf11 kf12; do
      tput -T "$term" "$cap" 2> /dev/null || true
    done
    printf 'x\033x\303\251\342\202\254'
  } > "$seeds/key_decoder/$term.keys"
done

# --- Key scripts: those the end-to-end tests type.
i=0
grep -ho -- "--keys '[^'\$]*'\|keys='[^']*'" "$seeds/../../e2e/"*.sh "$seeds/../../e2e/"*.bash |
  sed "s/^[^']*'//; s/'\$//" | sort -u | while read -r script; do
  i=$((i + 1))
  printf '%s' "$script" > "$seeds/key_script/e2e$i.keys"
done
