#!/usr/bin/env bash
# The headless printed catalogue read on one thread and on several, beside
# find -printf, ls -lR, fd, bfs and least_work (the least a catalogue in
# VORN's order must do, on one thread) on the same trees, as ratios of
# paired runs.
#
#   bench/catalogue_vs_tools.sh [--rounds N] [--threads N] [--quick] [--cold] [BUILD_DIR]
#
# Trees: 100,000 and 1,000,000 files (directories of about 49), one
# directory of 1,000,000 entries, one of 1,000,000 with names of about 19
# characters, three in four not 8.3, and the shapes a walk finds hard: a
# directory of 60,000 long-named photos holding 1,000 subdirectories,
# 60,000 photos at the root beside 300 small directories, chains of
# directories 28 deep (100,000 files), 60,000 empty subdirectories.
# --quick leaves out the trees of a million; --cold also runs the 100,000
# files with the page cache dropped before every command (root only).
#
# Each round runs every command once, in an order turned by one each round,
# and divides each one's wall time by that of find in the same round; the
# table shows find's median time and the median of those ratios, so a busy
# machine slows both sides of a ratio alike. VORN prints to a file with
# Prompts During Print No (--display none); its printouts on one thread and
# on several are compared byte for byte. fd lists names only (it looks at
# no entry's status); bfs and find print size, time and path of each.
#
# fd (Debian fd-find) and bfs are installed when missing and run as root;
# otherwise their columns stay empty. The trees are made below
# ${TMPDIR:-/tmp} and removed at the end.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
rounds=5
threads=$(nproc)
((threads > 8)) && threads=8
quick=false
cold=false
build="$here/build/release"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="${2:?--rounds needs a number}"; shift 2 ;;
    --threads) threads="${2:?--threads needs a number}"; shift 2 ;;
    --quick) quick=true; shift ;;
    --cold) cold=true; shift ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "catalogue_vs_tools.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *)
      [[ -d "$1" ]] || { echo "catalogue_vs_tools.sh: no build folder $1" >&2; exit 2; }
      build="$(cd "$1" && pwd)"
      shift
      ;;
  esac
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "catalogue_vs_tools.sh: --rounds must be a positive number" >&2; exit 2; }
[[ "$threads" =~ ^[1-8]$ ]] || { echo "catalogue_vs_tools.sh: --threads must be 1 to 8" >&2; exit 2; }

vorn="$build/vorn"
make_tree="$build/bench/make_tree"
least_work="$build/bench/least_work"
for program in "$vorn" "$make_tree" "$least_work"; do
  [[ -x "$program" ]] || { echo "catalogue_vs_tools.sh: $program is not built (cmake --build $build)" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "catalogue_vs_tools.sh: needs GNU time as /usr/bin/time (Debian package time)" >&2; exit 2; }
if $cold && [[ "$(id -u)" -ne 0 ]]; then
  echo "catalogue_vs_tools.sh: --cold drops the page cache, which needs root" >&2
  exit 2
fi

# fd and bfs, installed here when missing (root only).
if ! command -v fdfind > /dev/null || ! command -v bfs > /dev/null; then
  if [[ "$(id -u)" -eq 0 ]]; then
    echo "installing fd-find and bfs ..." >&2
    if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq fd-find bfs >&2; }; then
      echo "catalogue_vs_tools.sh: fd-find and bfs could not be installed; their columns stay empty" >&2
    fi
  else
    echo "catalogue_vs_tools.sh: fd and bfs are left out (sudo apt-get install fd-find bfs)" >&2
  fi
fi
fd=$(command -v fdfind || true)
bfs=$(command -v bfs || true)

work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-tools-XXXXXX")"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
export SOURCE_DATE_EPOCH=668336700  # the same printout bytes on every run

# Intro key; Down to Prompts During Print, Right makes it No; End runs from
# the root of C:; n at the run-again question.
keys='x{Down}{Down}{Down}{Down}{Right}{End}n'

tools=(find least vorn1 vornN ls)
[[ -n "$fd" ]] && tools+=(fd)
[[ -n "$bfs" ]] && tools+=(bfs)

# Sets cmd to the command line of tool on tree.
tool_command() {  # tool tree
  case "$1" in
    find) cmd=(find "$2" -printf '%s %T@ %p\n') ;;
    least) cmd=("$least_work" "$2") ;;
    vorn1) cmd=("$vorn" --threads 1 --display none --drive "C=$2" --keys "$keys" --printer "$work/vorn1.prn") ;;
    vornN) cmd=("$vorn" --threads "$threads" --display none --drive "C=$2" --keys "$keys" --printer "$work/vornN.prn") ;;
    ls) cmd=(ls -lR "$2") ;;
    fd) cmd=("$fd" -u . "$2") ;;
    bfs) cmd=("$bfs" "$2" -printf '%s %T@ %p\n') ;;
  esac
}

# Runs tool on tree once under /usr/bin/time, its output to a file; appends
# its wall time in seconds to $work/TOOL.wall and its peak memory in KB to
# $work/TOOL.peak.
measure() {  # tool tree
  local start end
  tool_command "$1" "$2"
  if $dropping; then
    sync
    echo 3 > /proc/sys/vm/drop_caches
  fi
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f '%M' -o "$work/time.log" "${cmd[@]}" > "$work/out.$1" 2> "$work/err.$1"; then
    echo "catalogue_vs_tools.sh: $1 failed on $2:" >&2
    cat "$work/err.$1" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { print e - s }' >> "$work/$1.wall"
  tail -1 "$work/time.log" >> "$work/$1.peak"
}

median() {  # file
  sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One row of the table: the tree's rounds, each command's ratio to find.
bench_tree() {  # label tree
  local label=$1 tree=$2 round i tool
  rm -f "$work"/*.wall "$work"/*.peak "$work"/*.ratio
  for tool in "${tools[@]}"; do  # one untimed round fills the caches
    if ! $dropping; then
      tool_command "$tool" "$tree"
      "${cmd[@]}" > /dev/null 2>&1 || true
    fi
  done
  rm -f "$work"/*.prn
  for ((round = 0; round < rounds; ++round)); do
    for ((i = 0; i < ${#tools[@]}; ++i)); do
      measure "${tools[(i + round) % ${#tools[@]}]}" "$tree"
    done
    local find_wall
    find_wall=$(tail -1 "$work/find.wall")
    for tool in "${tools[@]}"; do
      awk -v t="$(tail -1 "$work/$tool.wall")" -v f="$find_wall" 'BEGIN { print t / f }' >> "$work/$tool.ratio"
    done
  done
  local same=differ
  cmp -s "$work/vorn1.prn" "$work/vornN.prn" && same=same
  local row
  row=$(printf '| %s | %.3f s |' "$label" "$(median "$work/find.wall")")
  for tool in least vorn1 vornN ls fd bfs; do
    if [[ -f "$work/$tool.ratio" ]]; then
      row+=$(printf ' %.2f |' "$(median "$work/$tool.ratio")")
    else
      row+=' – |'
    fi
  done
  row+=$(printf ' %.1f MB | %s |' "$(awk '{ if ($1 > m) m = $1 } END { print m / 1024 }' "$work/vornN.peak")" "$same")
  echo "$row"
}

make_new_tree() {  # tree files [shape]
  rm -rf "$1"
  "$make_tree" "$@" > "$work/tree.log"
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "VORN against find, ls, fd and bfs, $(date -u '+%Y-%m-%d %H:%M UTC'), $(git -C "$here" describe --always --dirty 2>/dev/null || echo 'no git')"
echo "machine: $(nproc) CPUs, ${cpu:-unknown CPU}, trees on $(df -T "$work" | awk 'NR == 2 { print $2 }'), $(uname -sr), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$rounds rounds; VORN N = --threads $threads; ratios to find -printf in the same round, medians"
echo
echo "| tree | find -printf | least work | VORN, 1 thread | VORN, $threads threads | ls -lR | fd | bfs | VORN peak | printouts |"
echo "|---|---|---|---|---|---|---|---|---|---|"

dropping=false
tree="$work/tree"
trees=("100,000 files|100000|")
$quick || trees+=("1,000,000 files|1000000|" "one directory of 1,000,000 entries|1000000|--flat"
                  "one directory of 1,000,000 long names|1000000|--flat-long")
trees+=("60,000 photos holding 1,000 subdirectories|60000|--big-with-subdirs"
        "60,000 photos at the root, 300 small directories|60000|--big-root"
        "chains 28 deep, 100,000 files|100000|--deep"
        "60,000 empty subdirectories|60000|--empty-dirs")
for entry in "${trees[@]}"; do
  IFS='|' read -r label files shape <<< "$entry"
  # shellcheck disable=SC2086  # no shape: no argument
  make_new_tree "$tree" "$files" $shape
  bench_tree "$label" "$tree"
  if $cold && [[ "$files" == 100000 && -z "$shape" ]]; then
    dropping=true
    bench_tree "100,000 files, cold cache" "$tree"
    dropping=false
  fi
  rm -rf "$tree"
done
