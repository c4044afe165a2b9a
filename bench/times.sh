# The timing helpers the benchmark scripts share; sourced, with $work set.

# Runs a command under /usr/bin/time -v, its output to $work/out.NAME, and
# appends "wall user sys peak_kb" to $work/NAME.times (wall from the shell's
# clock, which is finer than time's).
measure() {  # name command...
  local name=$1 start end
  shift
  start=$EPOCHREALTIME
  if ! /usr/bin/time -v -o "$work/time.log" "$@" > "$work/out.$name" 2> "$work/err.$name"; then
    echo "${0##*/}: $name failed:" >&2
    cat "$work/err.$name" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  awk -v wall="$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')" '
    /User time \(seconds\)/ { user = $NF }
    /System time \(seconds\)/ { sys = $NF }
    /Maximum resident set size/ { peak = $NF }
    END { print wall, user, sys, peak }' "$work/time.log" >> "$work/$name.times"
}

# The median of the numbers on standard input, one a line.
median_of_lines() {
  sort -g | awk '{ v[NR] = $1 }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The median, and the maximum, of column COLUMN of a times file.
median() {  # file column
  cut -d' ' -f"$2" "$1" | median_of_lines
}
maximum() {  # file column
  cut -d' ' -f"$2" "$1" | sort -g | tail -1
}

# A table's row of a command's medians (wall, user, sys) and its peak, and
# the head of that table; label_width sets the label column (default 24).
row() {  # name label
  printf "  %-${label_width:-24}s %8.3f %8.3f %8.3f %8.1f\n" "$2" "$(median "$work/$1.times" 1)" \
    "$(median "$work/$1.times" 2)" "$(median "$work/$1.times" 3)" \
    "$(awk -v kb="$(maximum "$work/$1.times" 4)" 'BEGIN { print kb / 1024 }')"
}
head_row() {
  printf "  %-${label_width:-24}s %8s %8s %8s %8s\n" "" "wall s" "user s" "sys s" "peak MB"
}

# The median of the ratios of the runs of a and b made in the same round:
# on a busy machine, separate medians misread a small difference.
paired_ratio() {  # a b
  paste -d' ' <(cut -d' ' -f1 "$work/$1.times") <(cut -d' ' -f1 "$work/$2.times") |
    awk '{ print $1 / $2 }' | median_of_lines | awk '{ printf "%.3f", $1 }'
}
