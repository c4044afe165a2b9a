#!/usr/bin/env bash
# A staged install (DESTDIR) of the build tree holds exactly the program and
# its manual page, under the prefix, and the installed program runs.
# Usage: install.sh VORN_BINARY, with VORN_BUILD_DIR naming the build tree
set -u

build=${VORN_BUILD_DIR:?VORN_BUILD_DIR must name the build tree}
source_dir=${VORN_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install failed"
fi

installed=$(cd "$stage" 2>/dev/null && find . ! -type d | sort)
expected=$(printf '%s\n' ./usr/bin/vorn ./usr/share/man/man1/vorn.1)
[ "$installed" = "$expected" ] || fail "installed files:
$installed
expected:
$expected"

[ -x "$stage/usr/bin/vorn" ] || fail "bin/vorn is not executable"
version=$("$stage/usr/bin/vorn" --version 2>&1) || fail "installed vorn --version failed: $version"
[[ "$version" == "vorn (VORN) "* ]] || fail "installed vorn --version: $version"
cmp -s "$stage/usr/share/man/man1/vorn.1" "$source_dir/vorn.1" ||
  fail "the installed manual differs from vorn.1"

[ "$failures" = 0 ] && echo "install: all checks passed"
[ "$failures" = 0 ]
