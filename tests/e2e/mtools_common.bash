# Shared by the scripts that make disk images with mtools: the fixed clock,
# mtools with no configuration, the failures counted, a file stored in an
# image (given or of lines), and the end of the script.
#
# Sourced, not run: it defines functions and variables only.

# 7 March 1991, 09:05 UTC: the page stamps, and every time mtools stores.
export TZ=UTC
export SOURCE_DATE_EPOCH=668336700
export MTOOLS_SKIP_CHECK=1
export MTOOLSRC=/dev/null

# Prints "FAIL: message" and counts the failure.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# store IMAGE PATH "DATE": standard input as the file PATH in IMAGE, dated
# DATE (made in $work first).
store() {
  cat > "${work:?}/file"
  touch -d "$3" "$work/file"
  mcopy -m -i "$1" "$work/file" "::$2"
}

# put IMAGE PATH SIZE "DATE" [SEED]: the file PATH in IMAGE, SIZE bytes of
# the line SEED (PATH when none) repeated, dated DATE.
put() {
  yes "${5:-$2}" | head -c "$3" | store "$1" "$2" "$4"
}

# finish NAME: status 1 with the count of the checks that failed, else
# "NAME: all checks passed".
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}
