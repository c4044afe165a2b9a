#!/usr/bin/env bash
# The headless printed catalogue beside `ls -lR` and `find -printf` on the same
# tree, run alternately, with the medians, the two ratios and peak memory.
#
#   bench/catalogue_vs_ls.sh [--rounds N] [--files N] [BUILD_DIR]
#       a tree of N files (default 100,000, in directories of about 49 files,
#       2,040 directories for 100,000), then one directory of N entries
#   bench/catalogue_vs_ls.sh --scale [--rounds N] [BUILD_DIR]
#       the catalogue alone on 10,000, 100,000 and 1,000,000 files: the cost
#       per entry of each, net of the run of an empty tree
#
# BUILD_DIR defaults to build/release (cmake --preset release && cmake --build
# --preset release). The trees are made below ${TMPDIR:-/tmp} and removed at
# the end; files are sparse, so a million of them take inodes but no blocks.
# The catalogue prints to a file with Prompts During Print No (--display none).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
rounds=5
files=100000
scale=false
build="$here/build/release"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="${2:?--rounds needs a number}"; shift 2 ;;
    --files) files="${2:?--files needs a number}"; shift 2 ;;
    --scale) scale=true; shift ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "catalogue_vs_ls.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *)
      [[ -d "$1" ]] || { echo "catalogue_vs_ls.sh: no build folder $1" >&2; exit 2; }
      build="$(cd "$1" && pwd)"
      shift
      ;;
  esac
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "catalogue_vs_ls.sh: --rounds must be a positive number" >&2; exit 2; }
[[ "$files" =~ ^[1-9][0-9]*$ ]] || { echo "catalogue_vs_ls.sh: --files must be a positive number" >&2; exit 2; }

vorn="$build/vorn"
make_tree="$build/bench/make_tree"
for program in "$vorn" "$make_tree"; do
  if [[ ! -x "$program" ]]; then
    echo "catalogue_vs_ls.sh: $program is not built (cmake --build $build)" >&2
    exit 2
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  echo "catalogue_vs_ls.sh: needs GNU time as /usr/bin/time (Debian package time)" >&2
  exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Intro key; Down to Prompts During Print, Right makes it No; End runs from
# the root of C:; n at the run-again question.
keys='x{Down}{Down}{Down}{Down}{Right}{End}n'

# shellcheck source=bench/times.sh
source "$here/bench/times.sh"

catalogue() {  # tree
  measure catalogue "$vorn" --display none --drive "C=$1" --keys "$keys" --printer "$work/catalogue.prn"
}
ls_lr() {  # tree
  measure ls ls -lR "$1"
}
find_printf() {  # tree
  measure find find "$1" -printf '%s %T@ %p\n'
}

# One row of the figures table for NAME.
figures_row() {  # name label
  local file="$work/$1.times"
  printf '  %-22s %8.3f %8.3f %8.3f %8.1f\n' "$2" "$(median "$file" 1)" "$(median "$file" 2)" \
    "$(median "$file" 3)" "$(awk -v kb="$(maximum "$file" 4)" 'BEGIN { print kb / 1024 }')"
}
figures_head() {
  printf '  %-22s %8s %8s %8s %8s\n' "" "wall s" "user s" "sys s" "peak MB"
}

ratio() {  # a b
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

# What the catalogue's totals block says (the last one printed).
printed_totals() {
  grep -a 'Total Number of' "$work/catalogue.prn" | tr -d '\000-\011\013-\037' | tail -3 | sed 's/^=*/    /'
}

make_new_tree() {  # root files [--flat]
  rm -rf "$1"
  "$make_tree" "$@" > "$work/tree.log" || exit 1
  tree_summary=$(cat "$work/tree.log")
}

header() {
  local cpu fs
  cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  fs=$(df -T "$work" | awk 'NR == 2 { print $2 " (" $1 ")" }')
  echo "VORN catalogue benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(git -C "$here" describe --always --dirty 2>/dev/null || echo 'no git')"
  echo "machine: $(nproc) CPUs, ${cpu:-unknown CPU}, trees on $fs, $(uname -sr)"
  echo "each command $rounds times, alternately, after one untimed round; medians (peak: maximum)"
}

side_by_side() {
  local tree="$work/tree"
  make_new_tree "$tree" "$files"
  echo
  echo "tree: $tree_summary"
  catalogue "$tree"; ls_lr "$tree"; find_printf "$tree"
  rm -f "$work"/*.times
  for ((round = 1; round <= rounds; ++round)); do
    catalogue "$tree"; ls_lr "$tree"; find_printf "$tree"
  done
  figures_head
  figures_row catalogue "catalogue (headless)"
  figures_row ls "ls -lR > file"
  figures_row find "find -printf > file"
  local cat_wall ls_wall find_wall peak_kb
  cat_wall=$(median "$work/catalogue.times" 1)
  ls_wall=$(median "$work/ls.times" 1)
  find_wall=$(median "$work/find.times" 1)
  peak_kb=$(maximum "$work/catalogue.times" 4)
  echo "  catalogue / ls -lR      $(ratio "$cat_wall" "$ls_wall")   (goal: at most 0.50)"
  echo "  catalogue / find        $(ratio "$cat_wall" "$find_wall")   (goal: at most 1.30)"
  echo "  catalogue peak memory   $(awk -v kb="$peak_kb" 'BEGIN { printf "%.1f", kb / 1024 }') MB (goal for 100,000 files: under 16 MB)"
  echo "  printout $(wc -c < "$work/catalogue.prn") bytes; its totals:"
  printed_totals
  rm -rf "$tree"

  make_new_tree "$tree" "$files" --flat
  echo
  echo "one directory: $tree_summary"
  catalogue "$tree"
  rm -f "$work"/*.times
  for ((round = 1; round <= rounds; ++round)); do
    catalogue "$tree"
  done
  figures_head
  figures_row catalogue "catalogue (headless)"
  peak_kb=$(maximum "$work/catalogue.times" 4)
  echo "  catalogue peak memory   $(awk -v kb="$peak_kb" 'BEGIN { printf "%.1f", kb / 1024 }') MB (goal for 100,000 entries: under 32 MB)"
  echo "  printout $(wc -c < "$work/catalogue.prn") bytes; its totals:"
  printed_totals
  rm -rf "$tree"
}

# The catalogue's median wall and CPU time on a tree, as "wall cpu".
catalogue_medians() {  # tree
  rm -f "$work/catalogue.times"
  catalogue "$1"
  rm -f "$work/catalogue.times"
  for ((round = 1; round <= rounds; ++round)); do
    catalogue "$1"
  done
  awk '{ print $1, $2 + $3 }' "$work/catalogue.times" > "$work/cpu.times"
  echo "$(median "$work/cpu.times" 1) $(median "$work/cpu.times" 2)"
}

# The median wall time of find -printf on a tree, after one untimed run.
find_median() {  # tree
  rm -f "$work/find.times"
  find_printf "$1"
  rm -f "$work/find.times"
  for ((round = 1; round <= rounds; ++round)); do
    find_printf "$1"
  done
  median "$work/find.times" 1
}

scaling() {
  local tree="$work/tree" empty base_wall base_cpu find_base
  mkdir "$work/empty"
  empty=$(catalogue_medians "$work/empty")
  base_wall=${empty% *}
  base_cpu=${empty#* }
  find_base=$(find_median "$work/empty")
  echo
  echo "scaling: the catalogue alone; per entry = (median - empty tree's median) / files"
  printf '  empty tree: wall %.3f s, CPU %.3f s (start, screens and end)\n' "$base_wall" "$base_cpu"
  printf '  %10s %12s %10s %10s %14s %14s %14s\n' files directories "wall s" "peak MB" "wall us/entry" \
    "CPU us/entry" "find us/entry"
  local n per_entry=() find_per_entry=()
  for n in 10000 100000 1000000; do
    make_new_tree "$tree" "$n"
    local medians wall cpu
    medians=$(catalogue_medians "$tree")
    wall=${medians% *}
    cpu=${medians#* }
    local directories=${tree_summary##* in }
    per_entry+=("$(awk -v w="$wall" -v b="$base_wall" -v n="$n" 'BEGIN { print (w - b) / n * 1e6 }')")
    local peak_mb
    peak_mb=$(awk -v kb="$(maximum "$work/catalogue.times" 4)" 'BEGIN { print kb / 1024 }')
    find_per_entry+=("$(awk -v w="$(find_median "$tree")" -v b="$find_base" -v n="$n" \
      'BEGIN { print (w - b) / n * 1e6 }')")
    printf '  %10d %12s %10.3f %10.1f %14.2f %14.2f %14.2f\n' "$n" "${directories% directories}" \
      "$wall" "$peak_mb" "${per_entry[-1]}" \
      "$(awk -v c="$cpu" -v b="$base_cpu" -v n="$n" 'BEGIN { print (c - b) / n * 1e6 }')" \
      "${find_per_entry[-1]}"
    rm -rf "$tree"
  done
  printf '%s\n' "${per_entry[@]}" | sort -g | awk '{ v[NR] = $1 }
    END { printf "  largest / smallest wall per entry: %.2f (goal: at most 1.10)\n", v[NR] / v[1] }'
  printf '%s\n' "${find_per_entry[@]}" | sort -g | awk '{ v[NR] = $1 }
    END { printf "  the same for find -printf:         %.2f (the file system'"'"'s own)\n", v[NR] / v[1] }'
}

# Start-up: CPU of a headless start through the intro and options screens to
# Esc, the mean of 20; and the terminal output of a listing page.
interactive_costs() {
  local starts=20
  # shellcheck disable=SC2016  # the loop's variables belong to the inner shell
  /usr/bin/time -f '%U %S' -o "$work/start.log" sh -c '
    i=0
    while [ $i -lt "$1" ]; do
      "$0" --display none --keys "x{Esc}" > /dev/null 2>&1 || exit 1
      i=$((i + 1))
    done' "$vorn" "$starts"
  echo
  awk -v n="$starts" '{ printf "start to intro and options screen, headless: %.1f ms CPU per start (goal: at most 20 ms)\n", ($1 + $2) / n * 1000 }' "$work/start.log"
  if [[ -x "$build/bench/display_bytes" ]]; then
    "$build/bench/display_bytes" | sed 's/^/  /' || true
  fi
}

header
if $scale; then
  scaling
else
  side_by_side
  interactive_costs
fi
