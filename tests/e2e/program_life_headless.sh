#!/usr/bin/env bash
# The program's life without a terminal (--display none, keys from --keys):
# the whole life of two runs, Esc on the first and on a later options screen,
# restarted page numbers, a start path from the command line, a directory
# whose pending path would be cut at 67 characters, and a key script that
# runs out. Checks exit statuses,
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
[ "$err" = "vorn: printout written to $work/whole.prn" ] || fail "whole life: standard error '$err'"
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
# with its last page ejected.
first_run="$LIFE_INTRO$LIFE_OPTIONS_1$LIFE_BOX_KEY$LIFE_OPTIONS_1B$LIFE_PAUSES"
life esc_later "${first_run}yn{Esc}"
[ "$status" = 0 ] || fail "Esc later: status $status"
[ "$(count "$work/esc_later.prn" 'Total Number of Files')" = 1 ] || fail "Esc later: one totals block"
expect_bytes_at "$work/esc_later.prn" '\f' -1

# "y" to both questions: the page in progress is ejected, and the second run
# begins again at page 1 on the next sheet.
life restart "${first_run}yy$LIFE_OPTIONS_2$LIFE_PAUSES$LIFE_AGAIN_2"
[ "$status" = 0 ] || fail "restart: status $status"
[ "$(count "$work/restart.prn" "09:05 Page  1"$'\r')" = 2 ] || fail "restart: page 1 twice"
[ "$(count "$work/restart.prn" "09:05 Page  3")" = 0 ] || fail "restart: a page 3"
# Form feeds: one page break in each run, the restart's eject and the last page's.
[ "$(tr -cd '\f' < "$work/restart.prn" | wc -c)" = 4 ] ||
  fail "restart: not four form feeds"

# The start path from the command line, used once Root Directory is No.
life argument ' {Down}{Right}{End} n' 'C:\DOCS\OLD'
[ "$status" = 0 ] || fail "argument: status $status ($err)"
grep -aq 'NOTES   .TXT' "$work/argument.prn" || fail "argument: \\DOCS\\OLD not listed"
! grep -aq 'F001' "$work/argument.prn" || fail "argument: \\DOCS listed"

# The issue's tree: from A:\, X's pending path would be cut at 67 characters
# to name CCCCCCC.D again. It is skipped: the walk ends, the printout is
# whole with its totals, and the message and status 1 say what is missing.
mkdir -p "$work/deep/L1XXXXXX/L2XXXXXX/L3XXXXXX/L4XXXXXX/L5XXXXXX/L6XXXXXX/CCCCCCC.D/X"
(cd "$work" && timeout 20 "$vorn" --display none --drive A="$work/deep" --printer "$work/deep.prn" \
  --keys 'x{Right}{Down}F{Down}{Down}{Down}{Down}{Right}{End}n' > "$work/deep.out" 2> "$work/deep.err")
status=$?
[ "$status" = 1 ] || fail "cut path: status $status ($(cat "$work/deep.err"))"
[ ! -s "$work/deep.out" ] || fail "cut path: standard output '$(cat "$work/deep.out")'"
deep_x="$work/deep/L1XXXXXX/L2XXXXXX/L3XXXXXX/L4XXXXXX/L5XXXXXX/L6XXXXXX/CCCCCCC.D/X"
expected_err="vorn: the catalogue is not complete: 1 directory was skipped
vorn:   $deep_x: skipped, its DOS path would pass 64 characters
vorn: the printout lists every one of them, at the end of its run
vorn: to catalogue what lies deeper, map a deeper part as a drive of its own: --drive D=${deep_x%/X}
vorn: printout written to $work/deep.prn"
[ "$(cat "$work/deep.err")" = "$expected_err" ] ||
  fail "cut path: standard error '$(cat "$work/deep.err")'"
[ "$(count "$work/deep.prn" ' Page')" = 1 ] || fail "cut path: not one page"
[ "$(count "$work/deep.prn" 'Total Number of Directories  =       9')" = 1 ] ||
  fail "cut path: no totals of 9 directories"
grep -aqF 'x              [dir]' "$work/deep.prn" || fail "cut path: X not listed in its parent"
missed_section=$'Total Number of Directories  =       9\r\n\x12\x1b2\r\n\x0f\x1b0'
missed_section+=$'==================================================\r\n'
missed_section+=$'Directories Not Catalogued   =       1\r\n'
missed_section+=$'too deep                 A:\\L1XXXXXX\\L2XXXXXX\\L3XXXXXX\\L4XXXXXX\\L5XXXXXX\\L6XXXXXX\\CCCCCCC.D\\X\r\n'
[[ "$(cat "$work/deep.prn")" == *"$missed_section"* ]] || fail "cut path: X not listed after the totals"
expect_bytes_at "$work/deep.prn" '\f' -1

# Keys that run out before the end: status 2 and the message, nothing printed.
life ran_out ' '
[ "$status" = 2 ] || fail "ran out: status $status"
[ "$err" = "vorn: key script ran out" ] || fail "ran out: standard error '$err'"

[ "$failures" = 0 ] || exit 1
echo "program life headless: all checks passed"
