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
