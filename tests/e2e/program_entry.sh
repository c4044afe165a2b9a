#!/usr/bin/env bash
# The program's entry from the host command line: --help and --version (and
# -h, -V) on standard output with status 0; a bad option or value ends with
# "vorn: MESSAGE" and the "Try" line on standard error and status 2 before
# anything else, control bytes in it escaped (a missing file, an image that
# is no FAT image or a PATH on no drive without the "Try" line); a program ended on its
# options screen with Esc gives status 0, prints nothing and writes no
# printout; a key script that runs out gives its message and status 2.
# Usage: program_entry.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC
export SOURCE_DATE_EPOCH=668336700

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

mkdir -p "$work/c/UTIL/OLD"
echo data > "$work/c/UTIL/A.COM"

# run NAME ARGS...: runs vorn in the tree's root; leaves status, out, err.
run() {
  local name=$1
  shift
  (cd "$work/c" && "$vorn" "$@" >"$work/$name.out" 2>"$work/$name.err")
  status=$?
  out=$(cat "$work/$name.out")
  err=$(cat "$work/$name.err")
}

for help in --help -h; do
  run help $help
  [ "$status" = 0 ] || fail "$help: status $status"
  [[ "$out" == Usage:* ]] || fail "$help: standard output '$out'"
done

for version in --version -V; do
  run version $version
  [ "$status" = 0 ] || fail "$version: status $status"
  [[ "$out" == vorn* ]] || fail "$version: standard output '$out'"
done

try="Try 'vorn --help' for more information."
# Each bad command line: its arguments, then the first line of the message.
while IFS='|' read -r first args; do
  # shellcheck disable=SC2086
  run bad --display none $args
  [ "$status" = 2 ] || fail "$args: status $status"
  [ -z "$out" ] || fail "$args: standard output '$out'"
  [ "$err" = "$first"$'\n'"$try" ] || fail "$args: standard error '$err'"
done <<'CASES'
vorn: unrecognized option '--no-such-option'|--no-such-option
vorn: unrecognized option '-x'|-x
vorn: option --help takes no value|--help=yes
vorn: invalid value 'tty' for --display (terminal or none)|--display=tty
vorn: invalid value 'tty' for --display (terminal or none)|--display tty
vorn: option --cpu needs a value|--cpu
CASES

# What an option or PATH names is wrong, not the command line: the message
# alone, without the "Try" line. A PATH no drive holds is refused with the
# mapping that would catalogue it, before the screen is taken.
mkdir -p "$work/elsewhere/My Docs"
echo text > "$work/notfat.img"
while IFS='|' read -r expected args; do
  # shellcheck disable=SC2086
  run data ${args//WORK/$work}
  [ "$status" = 2 ] || fail "$args: status $status"
  [ -z "$out" ] || fail "$args: standard output '$out'"
  # shellcheck disable=SC2053
  [[ "$err" == ${expected//WORK/$work} ]] || fail "$args: standard error '$err'"
done <<'CASES'
vorn: --drive 'D=WORK/none': 'WORK/none' is not an existing directory or disk image file|--display none --drive D=WORK/none
vorn: WORK/notfat.img: not a FAT disk image (*)|--display none --drive A=WORK/notfat.img
vorn: cannot print to WORK/none/x.prn: No such file or directory|--display none --printer WORK/none/x.prn
vorn: WORK/elsewhere is on no drive; map it: --drive C=WORK/elsewhere|WORK/elsewhere
vorn: ../elsewhere is on no drive; map it: --drive D=WORK/elsewhere|--drive C=WORK/c ../elsewhere
CASES
run spaced --display none "$work/elsewhere/My Docs"
[ "$status" = 2 ] && [ "$err" = "vorn: $work/elsewhere/My Docs is on no drive; map it: --drive C='$work/elsewhere/My Docs'" ] ||
  fail "a PATH with a blank on no drive: status $status, standard error '$err'"

# Outside text in a message reaches the terminal escaped, never as a control sequence.
run control --display $'\e]0;owned\a'
[ "$status" = 2 ] || fail "control bytes: status $status"
[ "$err" = "vorn: invalid value '\\x1b]0;owned\\x07' for --display (terminal or none)"$'\n'"$try" ] ||
  fail "control bytes: standard error '$err'"
# A printed run to a file whose name would retitle the terminal: the notice shows it escaped.
name=$(printf 'out\033]0;owned\007.prn')
run notice --display none --printer "$work/$name" --keys 'x{Down}{Down}{Down}{Down}{Right}{End}n'
[ "$status" = 0 ] || fail "printed run: status $status ($err)"
[ -s "$work/$name" ] || fail "printed run: nothing printed"
[ "$err" = "vorn: printout written to $work/out\\x1b]0;owned\\x07.prn" ] ||
  fail "printed run: standard error '$(cat -v <<< "$err")'"

term=$(printf 'x\033[2Jy')
(cd "$work/c" && script -qec "env TERM='$term' '$vorn'" /dev/null >"$work/term.out" 2>&1)
grep -qF 'vorn: cannot use the terminal type "x\x1b[2Jy": it is not in the terminal database' \
  "$work/term.out" ||
  fail "a TERM with control bytes: '$(cat -v "$work/term.out")'"

# A key for the intro, then Esc on the options screen.
run esc --display none --printer "$work/esc.prn" --keys 'x{Esc}' 'C:\UTIL'
[ "$status" = 0 ] || fail "Esc: status $status ($err)"
[ -z "$out" ] || fail "Esc: standard output '$out'"
[ ! -e "$work/esc.prn" ] || fail "Esc: something was printed"

run short --display none --printer "$work/short.prn" --keys 'x'
[ "$status" = 2 ] || fail "short key script: status $status"
[ "$err" = 'vorn: key script ran out' ] || fail "short key script: standard error '$err'"

[ "$failures" = 0 ] && echo "program_entry: all passed"
exit "$failures"
