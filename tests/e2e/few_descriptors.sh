#!/usr/bin/env bash
# Short of file descriptors, every message names the true failure: from one
# spare descriptor up, a run either cannot read its drive's root (status 2),
# cannot open its printer (status 160), skips directories naming each by its
# host path with the system's reason, on standard error and on paper
# (status 1), or catalogues the whole tree; with threads reading ahead, as
# with one.
# Usage: few_descriptors.sh VORN_BINARY
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=program_life_common.bash
source "$here/program_life_common.bash"
vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

# The sanitizers' run-time needs descriptors of its own and reports its own
# failures as faults of the program, so a sanitized build is not run short.
if ldd "$vorn" 2> /dev/null | grep -q libasan; then
  echo "AddressSanitizer build: the descriptor limits are skipped"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Five levels of long host names, so the walk holds a descriptor for each.
for top in "Alpha one" "Beta Two"; do
  for below in "Long Name Dir" "Sub"; do
    mkdir -p "$work/tree/$top/$below/Third Level/Fourth Level/Fifth"
    touch "$work/tree/$top/$below/Third Level/f.txt"
  done
done

# Intro; Prompts During Print No; End; no second run.
no_pauses='x{Down}{Down}{Down}{Down}{Right}{End}n'
# only_standard_files: closes every descriptor but standard input, output and
# error (a test runner may leave some open), so a limit of n leaves n - 3.
only_standard_files() {
  local entry fd
  for entry in /proc/"$BASHPID"/fd/*; do
    fd=${entry##*/}
    [ "$fd" -gt 2 ] && eval "exec $fd>&-"
  done
  return 0
}
# short_run N THREADS: a run under ulimit -n N; its status in $status.
short_run() {
  rm -f "$work/out.txt"
  # The limit comes after the redirections, which take descriptors of their own.
  (cd "$work" && exec > /dev/null 2> "$work/stderr" && only_standard_files && ulimit -n "$1" &&
    exec timeout -s KILL 30 "$vorn" --display none --threads "$2" --drive "C=$work/tree" \
      --keys "$no_pauses" --printer out.txt)
  status=$?
}
seen_root=0 seen_printer=0 seen_skipped=0 seen_whole=0
declare -A one_thread
for n in $(seq 4 17); do
  short_run "$n" 1
  one_thread[$n]=$status
  case $status in
    0) seen_whole=1 ;;
    2)
      seen_root=1
      grep -qxF "vorn: cannot read the drive C: root $work/tree: Too many open files" "$work/stderr" ||
        fail "ulimit -n $n: '$(cat "$work/stderr")'"
      ;;
    160)
      seen_printer=1
      grep -qxF "Runtime error 160 at open of LPT1 (out.txt): Too many open files." "$work/stderr" ||
        fail "ulimit -n $n: '$(cat "$work/stderr")'"
      ;;
    1)
      seen_skipped=1
      # Each directory named is there under the host path given, with the true reason.
      while IFS= read -r line; do
        path=${line#vorn:   }
        path=${path%%: *}
        [ -d "$path" ] || fail "ulimit -n $n: no directory at the path named: $line"
        case $line in
          *": skipped, it could not be entered (Too many open files)") ;;
          *": could not be read (Too many open files), listed as empty") ;;
          *) fail "ulimit -n $n: not the true reason: $line" ;;
        esac
      done < <(grep '^vorn:   /' "$work/stderr")
      grep -q "gone or renamed" "$work/stderr" && fail "ulimit -n $n: blamed on a change of the tree"
      # On paper: the section's lines name the same reason.
      section=$(sed -n '/^Directories Not Catalogued/,$p' "$work/out.txt" | tr -d '\r' | sed 1d |
        grep '\\')
      [ -n "$section" ] || fail "ulimit -n $n: no directory listed on paper"
      grep -v '^Too many open files      \\' <<< "$section" | grep -q . &&
        fail "ulimit -n $n: on paper: $section"
      ;;
    *) fail "ulimit -n $n: status $status: $(cat "$work/stderr")" ;;
  esac
done
[ "$seen_root$seen_printer$seen_skipped$seen_whole" = 1111 ] ||
  fail "not every outcome was met (root, printer, skipped, whole): $seen_root $seen_printer $seen_skipped $seen_whole"

# Reading ahead on threads takes no descriptor such a run needs: at every
# limit it ends as with one thread, each time.
for n in $(seq 4 17); do
  for _ in 1 2 3; do
    short_run "$n" 8
    [ "$status" = "${one_thread[$n]}" ] ||
      fail "ulimit -n $n, 8 threads: status $status, with one thread ${one_thread[$n]}: $(head -c 300 "$work/stderr")"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "few descriptors: all checks passed"
