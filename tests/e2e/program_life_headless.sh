#!/usr/bin/env bash
# The program's life without a terminal (--display none, keys from --keys):
# the whole life of two runs, Esc on the first and on a later options screen,
# restarted page numbers, a start path from the command line, a pending path
# cut at 67 characters, and a key script that runs out. Checks exit statuses,
# standard output and error, and the printout.
# Usage: program_life_headless.sh VORN_BINARY
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=program_life_common.bash
source "$here/program_life_common.bash"
vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_fixture "$work/fix"

# life NAME KEYS [PATH]: runs vorn on the fixture with KEYS; leaves status,
# out, err and the printout in $work/NAME.prn.
life() {
  local name=$1 keys=$2
  shift 2
  (cd "$work" && "$vorn" --display none --keys "$keys" --drive C="$work/fix" \
    --printer "$work/$name.prn" "$@" > "$work/$name.out" 2> "$work/$name.err")
  status=$?
  out=$(cat "$work/$name.out")
  err=$(cat "$work/$name.err")
}

# count FILE TEXT: how often TEXT occurs in FILE.
count() { grep -a -o -F -- "$2" "$1" | wc -l; }

# The whole life: two printed runs, pages 1 to 3, two totals blocks, the eject.
life whole "$LIFE_KEYS"
[ "$status" = 0 ] || fail "whole life: status $status ($err)"
[ -z "$out" ] || fail "whole life: standard output '$out'"
[ "$err" = "VORN: printout written to $work/whole.prn" ] || fail "whole life: standard error '$err'"
for page in 1 2 3; do
  [ "$(count "$work/whole.prn" "09:05 Page  $page"$'\r')" = 1 ] || fail "whole life: page $page"
done
[ "$(count "$work/whole.prn" 'Total Number of Files        =     162')" = 2 ] ||
  fail "whole life: two totals blocks of 162 files"
expect_bytes_at "$work/whole.prn" '\f' -1

# Esc on the first options screen: status 0, nothing printed.
life esc_first ' {Esc}'
[ "$status" = 0 ] || fail "Esc at once: status $status"
[ -z "$out$err" ] || fail "Esc at once: output '$out' '$err'"
[ ! -e "$work/esc_first.prn" ] || fail "Esc at once: something was printed"

# Esc on the second options screen: status 0, the first run's printout
# without the last page's eject.
first_run="$LIFE_INTRO$LIFE_OPTIONS_1$LIFE_BOX_KEY$LIFE_OPTIONS_1B$LIFE_PAUSES"
life esc_later "${first_run}yn{Esc}"
[ "$status" = 0 ] || fail "Esc later: status $status"
[ "$(count "$work/esc_later.prn" 'Total Number of Files')" = 1 ] || fail "Esc later: one totals block"
last=$(tail -c 1 "$work/esc_later.prn" | od -An -tx1 | tr -d ' ')
[ "$last" != 0c ] || fail "Esc later: the last page was ejected"

# "y" to both questions: the second run begins again at page 1, with no eject
# before its first header.
life restart "${first_run}yy$LIFE_OPTIONS_2$LIFE_PAUSES$LIFE_AGAIN_2"
[ "$status" = 0 ] || fail "restart: status $status"
[ "$(count "$work/restart.prn" "09:05 Page  1"$'\r')" = 2 ] || fail "restart: page 1 twice"
[ "$(count "$work/restart.prn" "09:05 Page  3")" = 0 ] || fail "restart: a page 3"
# Form feeds: one page break in each run and the last page's eject.
[ "$(tr -cd '\f' < "$work/restart.prn" | wc -c)" = 3 ] ||
  fail "restart: an eject before the second run's first header"

# The start path from the command line, used once Root Directory is No.
life argument ' {Down}{Right}{End} n' 'C:\DOCS\OLD'
[ "$status" = 0 ] || fail "argument: status $status ($err)"
grep -aq 'NOTES   .TXT' "$work/argument.prn" || fail "argument: \\DOCS\\OLD not listed"
! grep -aq 'F001' "$work/argument.prn" || fail "argument: \\DOCS listed"

# A pending path cut at 67 characters cannot be entered: the run-time error
# report on standard output, status 3. The run starts at "\"; the root and
# seven levels of eight-letter names are listed (Print off: one pause each),
# and the eighth level's path is cut.
host_path=$work/deep dos_path=
for level in A B C D E F G H; do
  name=$level$level$level$level$level$level$level$level
  host_path=$host_path/$name
  dos_path="$dos_path\\$name"
done
mkdir -p "$host_path"
(cd "$work" && "$vorn" --display none --keys ' {Down}{Down}{Right}{End}        ' \
  --drive C="$work/deep" --printer "$work/deep.prn" > "$work/deep.out" 2> "$work/deep.err")
status=$?
[ "$status" = 3 ] || fail "cut path: status $status ($(cat "$work/deep.err"))"
[ "$(cat "$work/deep.out")" = "Runtime error 003 at change of directory to ${dos_path:0:67}." ] ||
  fail "cut path: standard output '$(cat "$work/deep.out")'"
[ ! -s "$work/deep.err" ] || fail "cut path: standard error '$(cat "$work/deep.err")'"

# Keys that run out before the end: status 2 and the message, nothing printed.
life ran_out ' '
[ "$status" = 2 ] || fail "ran out: status $status"
[ "$err" = "key script ran out" ] || fail "ran out: standard error '$err'"

[ "$failures" = 0 ] || exit 1
echo "program life headless: all checks passed"
