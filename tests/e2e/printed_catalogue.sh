#!/usr/bin/env bash
# The printed catalogue of a small tree, byte for byte against
# printed_catalogue.expected (made by printed_catalogue_expected.py), sent to
# a file and through a pipe, read on one thread and on several; and a printer that cannot be written ends the
# program with run-time error 160.
# Usage: printed_catalogue.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
expected="$here/printed_catalogue.expected"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 7 March 1991, 09:05 UTC: the stamps of every page header.
export TZ=UTC
export SOURCE_DATE_EPOCH=668336700

# Intro; options: Down to Prompts During Print, Right makes it No, End starts
# the run at the root of C:; "n" at the run-again question.
keys='x{Down}{Down}{Down}{Down}{Right}{End}n'

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The fixture: the files first, then each directory's time, deepest first.
tree="$work/c"
mkdir -p "$tree/DOCS/OLD" "$tree/GAMES/SAVE"
make_file() {  # path size "date"
  head -c "$2" /dev/zero > "$tree/$1"
  touch -d "$3" "$tree/$1"
}
make_file README.TXT 1234 '1991-03-07 09:05:00'
make_file VORN.EXE 45678 '1990-12-31 23:59:58'
make_file .profile 10 '2000-01-01 00:00:00'
make_file DOCS/LETTER.DOC 2048 '1991-02-14 10:10:00'
make_file DOCS/NOTES 0 '1991-02-15 11:11:00'
make_file GAMES/TETRIS.COM 23456 '1989-06-06 06:06:00'
make_file GAMES/SAVE/GAME1.SAV 512 '1992-06-15 08:30:00'
touch -d '1991-01-01 00:00:00' "$tree/DOCS/OLD"
touch -d '1992-06-15 08:30:00' "$tree/GAMES/SAVE"
touch -d '1991-03-01 12:00:00' "$tree/DOCS"
touch -d '1992-06-15 08:30:00' "$tree/GAMES"

run_vorn() {  # printer destination [option ...]
  (cd "$work" && "$vorn" --display none --drive "C=$tree" --keys "$keys" --printer "$@" \
    > "$work/stdout" 2> "$work/stderr")
}

# To a file.
run_vorn "$work/out.prn"
status=$?
[ "$status" -eq 0 ] || fail "file: exit status $status; stderr: $(cat "$work/stderr")"
cmp "$expected" "$work/out.prn" || fail "file: printout differs from the expected bytes"
grep -qxF "vorn: printout written to $work/out.prn" "$work/stderr" ||
  fail "file: no notice of where the printout went; stderr: $(cat "$work/stderr")"

# The same bytes whether the directories are read ahead or not.
for threads in 1 8; do
  run_vorn "$work/threads.prn" --threads "$threads"
  cmp "$expected" "$work/threads.prn" || fail "--threads $threads: printout differs"
done

# Through a pipe.
run_vorn "|cat >'$work/piped.prn'"
status=$?
[ "$status" -eq 0 ] || fail "pipe: exit status $status; stderr: $(cat "$work/stderr")"
cmp "$expected" "$work/piped.prn" || fail "pipe: printout differs from the expected bytes"

# A printer that cannot take the bytes.
run_vorn /dev/full
status=$?
[ "$status" -eq 160 ] || fail "/dev/full: exit status $status, not 160"
grep -qxF "Runtime error 160 at write to LPT1 (/dev/full): No space left on device." \
  "$work/stderr" || fail "/dev/full: no run-time error report; stderr: $(cat "$work/stderr")"
[ ! -s "$work/stdout" ] || fail "/dev/full: standard output '$(cat "$work/stdout")'"

# A pipe command that fails.
run_vorn "|cat >/dev/null; exit 1"
status=$?
[ "$status" -eq 160 ] || fail "failing pipe: exit status $status, not 160"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "printed catalogue: all checks passed"
