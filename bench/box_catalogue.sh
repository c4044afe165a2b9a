#!/usr/bin/env bash
# A box of floppy images catalogued in one command, every file's contents
# and every image hashed: the wall time of the whole run (median of the
# rounds), peak memory and the printout's size.
#
#   bench/box_catalogue.sh [--rounds N] [--images N] [--nested] [--empty] [--archives] [--teledisk]
#                          [--manifest] [--against VORN] [BUILD_DIR]
#       N images (default 200) of 1.44 MB, each nearly full: 14 files of
#       100 KB of random bytes in the root and a directory, every image with
#       a file of another (so the Duplicates have work)
#       --nested: the images in folders of folders (system/publisher/title,
#       ten images a title), each title with a readme.nfo to pass over
#       --empty: the images formatted and empty, so the run is mostly the
#       making of the box
#       --archives: on each image a ZIP, an LZH and an ARC (made by zip -9,
#       lha and arc, about 100 KB each, of text that packs) in place of three
#       of its files; each round is run twice, the members read and with
#       --no-members, and the ratio of the medians is the cost of the members
#       --teledisk: each image turned into a TeleDisk image by dsktrans, so
#       every disk is read through libdsk in its decoding child
#       --manifest: each run writes a CSV manifest too
#       --against VORN: each round runs VORN (another build, such as the one
#       before a change) too, alternately, and gives the median of the
#       rounds' ratios
#
# BUILD_DIR defaults to build/release. The images are made with mtools below
# ${TMPDIR:-/tmp} (about 1.5 MB each) and removed at the end. The run prints
# to a text file, headless, with the box's options as they are preset.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
rounds=5
images=200
nested=0
empty=0
archives=0
teledisk=0
manifest=0
against=""
build="$here/build/release"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="${2:?--rounds needs a number}"; shift 2 ;;
    --images) images="${2:?--images needs a number}"; shift 2 ;;
    --nested) nested=1; shift ;;
    --empty) empty=1; shift ;;
    --archives) archives=1; shift ;;
    --teledisk) teledisk=1; shift ;;
    --manifest) manifest=1; shift ;;
    --against) against="${2:?--against needs a vorn binary}"; shift 2 ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "box_catalogue.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *)
      [[ -d "$1" ]] || { echo "box_catalogue.sh: no build folder $1" >&2; exit 2; }
      build="$(cd "$1" && pwd)"
      shift
      ;;
  esac
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "box_catalogue.sh: --rounds must be a positive number" >&2; exit 2; }
[[ "$images" =~ ^[1-9][0-9]*$ ]] || { echo "box_catalogue.sh: --images must be a positive number" >&2; exit 2; }
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "box_catalogue.sh: $vorn is not built (cmake --build $build)" >&2; exit 2; }
tools=(mformat mcopy mmd /usr/bin/time)
[[ "$archives" -eq 1 ]] && tools+=(zip lha arc)
for tool in "${tools[@]}"; do
  command -v "$tool" > /dev/null || { echo "box_catalogue.sh: needs $tool (Debian packages mtools, time)" >&2; exit 2; }
done
if [[ "$teledisk" -eq 1 ]]; then
  command -v dsktrans > /dev/null || { echo "box_catalogue.sh: --teledisk needs dsktrans (Debian package libdsk-utils)" >&2; exit 2; }
fi

# Turns the raw image at $1 into a TeleDisk image beside it (NAME.td0).
to_teledisk() {
  dsktrans -itype raw -otype tele "$1" "${1%.img}.td0" > /dev/null 2>&1 ||
    { echo "box_catalogue.sh: dsktrans made no TeleDisk image of $1" >&2; exit 1; }
  rm "$1"
}

work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-box-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

echo "making $images images of 1.44 MB in $work ..."
mkdir "$work/box" "$work/files"
mformat -C -f 1440 -v EMPTY -i "$work/empty.img" ::
for i in $(seq 1 "$images"); do
  folder="$work/box"
  if [[ "$nested" -eq 1 ]]; then
    folder="$work/box/system$((i % 3))/publisher$((i % 7))/title$((i / 10))"
    mkdir -p "$folder"
    echo "title $((i / 10))" > "$folder/readme.nfo"
  fi
  image="$folder/disk$i.img"
  if [[ "$empty" -eq 1 ]]; then
    cp "$work/empty.img" "$image"
    [[ "$teledisk" -eq 1 ]] && to_teledisk "$image"
    continue
  fi
  mformat -C -f 1440 -v "DISK$i" -i "$image" ::
  mmd -i "$image" ::DATA
  for f in 1 2 3 4 5 6 7; do
    head -c 102400 /dev/urandom > "$work/files/ROOT$f.BIN"
    head -c 102400 /dev/urandom > "$work/files/DATA$f.BIN"
  done
  # The previous image's first file again, under another name.
  [[ -f "$work/files/SHARED.BIN" ]] && cp "$work/files/SHARED.BIN" "$work/files/ROOT7.BIN"
  cp "$work/files/ROOT1.BIN" "$work/files/SHARED.BIN"
  if [[ "$archives" -eq 1 ]]; then
    # Three archives in place of DATA5-7, of text that packs (base64).
    rm -f "$work"/files/DATA[567].BIN "$work"/files/PKG.*
    (cd "$work/files" &&
      for f in 1 2; do head -c 49000 /dev/urandom | base64 -w 76 > "TEXT$f.TXT"; done &&
      zip -q -9 PKG.ZIP TEXT1.TXT TEXT2.TXT &&
      for f in 1 2; do head -c 49000 /dev/urandom | base64 -w 76 > "TEXT$f.TXT"; done &&
      lha -aq PKG.LZH TEXT1.TXT TEXT2.TXT > /dev/null &&
      for f in 1 2; do head -c 49000 /dev/urandom | base64 -w 76 > "TEXT$f.TXT"; done &&
      arc a PKG.ARC TEXT1.TXT TEXT2.TXT > /dev/null && rm TEXT?.TXT) ||
      { echo "box_catalogue.sh: making the archives failed" >&2; exit 1; }
    mcopy -i "$image" "$work"/files/PKG.* ::DATA
  fi
  mcopy -i "$image" "$work"/files/ROOT?.BIN ::
  mcopy -i "$image" "$work"/files/DATA?.BIN ::DATA
  [[ "$teledisk" -eq 1 ]] && to_teledisk "$image"
done

record=()
[[ "$manifest" -eq 1 ]] && record=(--manifest "$work/box.csv")

# one_run PROGRAM [vorn options]: one run's wall time into seconds, peak into kb.
one_run() {
  local program=$1
  shift
  rm -f "$work/box.txt" "$work/box.csv"
  # Status 1: a catalogue with gaps (random bytes may look like a damaged archive).
  local status=0
  /usr/bin/time -f '%e %M' -o "$work/time" \
    "$program" --display none --box "$work/box" --keys 'x{End}n' --printer "$work/box.txt" \
    "${record[@]}" "$@" > /dev/null 2> "$work/stderr" || status=$?
  [[ $status -le 1 ]] || { cat "$work/stderr" >&2; exit 1; }
  read -r seconds kb < "$work/time"
}

# round_times VARIABLE [vorn options]: the rounds' wall times, into VARIABLE
# (with --against, the ratios of the rounds into ratios).
ratios=()
round_times() {
  local -n into=$1
  shift
  into=()
  ratios=()
  for round in $(seq 1 "$rounds"); do
    one_run "$vorn" "$@"
    into+=("$seconds")
    echo "round $round${1:+ ($*)}: $seconds s, peak $((kb / 1024)) MB"
    if [[ -n "$against" ]]; then
      local own=$seconds
      cp "$work/box.txt" "$work/own.txt"
      [[ "$manifest" -eq 1 ]] && cp "$work/box.csv" "$work/own.csv"
      one_run "$against" "$@"
      cmp -s "$work/box.txt" "$work/own.txt" || echo "  the printouts of the two builds differ"
      [[ "$manifest" -eq 0 ]] || cmp -s "$work/box.csv" "$work/own.csv" ||
        echo "  the manifests of the two builds differ"
      ratios+=("$(awk -v a="$own" -v b="$seconds" 'BEGIN { printf "%.3f", a / b }')")
      echo "  against $against: $seconds s, peak $((kb / 1024)) MB"
    fi
  done
}
median_of() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

if [[ "$archives" -eq 1 ]]; then
  round_times plain_times --no-members
  plain=$(median_of "${plain_times[@]}")
fi
round_times times
median=$(median_of "${times[@]}")
pages=$(grep -c 'VORN 5.0 By QAX/JOV' "$work/box.txt" || true)
duplicates=$(grep -E '^[0-9]+ files? in [0-9]+ places' "$work/box.txt" || echo "none")
echo "median wall time for $images images: $median s (goal: under 5 s for 200)"
[[ -n "$against" ]] && echo "against $against: median of the rounds' ratios $(median_of "${ratios[@]}")"
echo "printout: $pages pages; duplicates: $duplicates"
if [[ "$archives" -eq 1 ]]; then
  members=$(grep -c '^ *TEXT[12]\.TXT' "$work/box.txt" || true)
  echo "members read: $median s beside $plain s with --no-members:" \
    "$(awk -v a="$median" -v b="$plain" 'BEGIN { printf "%.2f", a / b }')x (goal: at most 1.2x);" \
    "$members member rows in the Archives"
fi
