#!/usr/bin/env bash
# The program from the command line to its exit status: a run over a host
# tree given by host path and by DOS path ends with status 0 and prints
# nothing on standard output; a start path that cannot be entered ends with
# the run-time error report alone and status 3; a bad option with status 2.
# Usage: run_start.sh VORN_BINARY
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

mkdir -p "$work/c/UTIL/OLD" "$work/c/OTHER"
echo data > "$work/c/UTIL/A.COM"

# run NAME ARGS...: runs vorn in the tree's root; leaves status, out, err.
run() {
  local name=$1
  shift
  (cd "$work/c" && "$vorn" --display none --printer "$work/$name.prn" "$@" \
    >"$work/$name.out" 2>"$work/$name.err")
  status=$?
  out=$(cat "$work/$name.out")
  err=$(cat "$work/$name.err")
}

for start in 'C:\UTIL' UTIL "$work/c/UTIL"; do
  run walk "$start"
  [ "$status" = 0 ] || fail "walk from $start: status $status ($out $err)"
  [ -z "$out" ] || fail "walk from $start printed on standard output: $out"
done

run missing 'C:\NOPE'
[ "$status" = 3 ] || fail "missing start path: status $status"
[ "$out" = 'Runtime error 003 at change of directory to C:\NOPE.' ] ||
  fail "missing start path: standard output '$out'"
[ -z "$err" ] || fail "missing start path: standard error '$err'"
[ ! -e "$work/missing.prn" ] || fail "missing start path: something was printed"

run bad --no-such-option
[ "$status" = 2 ] || fail "bad option: status $status"
[ -n "$err" ] || fail "bad option: no message"

[ "$failures" = 0 ] && echo "run_start: all passed"
exit "$failures"
