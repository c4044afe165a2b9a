#!/usr/bin/env bash
# The program's entry from the host command line: --help and --version on
# standard output with status 0; a bad option ends with a message on
# standard error and status 2 before anything else; a program ended on its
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

run help --help
[ "$status" = 0 ] || fail "--help: status $status"
[[ "$out" == Usage:* ]] || fail "--help: standard output '$out'"

run version --version
[ "$status" = 0 ] || fail "--version: status $status"
[[ "$out" == vorn* ]] || fail "--version: standard output '$out'"

run bad --no-such-option --display none
[ "$status" = 2 ] || fail "bad option: status $status"
[ -z "$out" ] || fail "bad option: standard output '$out'"
[ -n "$err" ] || fail "bad option: no message"

# A key for the intro, then Esc on the options screen.
run esc --display none --printer "$work/esc.prn" --keys 'x{Esc}' 'C:\UTIL'
[ "$status" = 0 ] || fail "Esc: status $status ($err)"
[ -z "$out" ] || fail "Esc: standard output '$out'"
[ ! -e "$work/esc.prn" ] || fail "Esc: something was printed"

run short --display none --printer "$work/short.prn" --keys 'x'
[ "$status" = 2 ] || fail "short key script: status $status"
[ "$err" = 'key script ran out' ] || fail "short key script: standard error '$err'"

[ "$failures" = 0 ] && echo "program_entry: all passed"
exit "$failures"
