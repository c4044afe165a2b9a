# Shared by the program-life scripts: the fixture tree, the fixed clock and
# the keys of one whole life of the program (two runs), so that the terminal
# run and the headless run can be compared byte for byte.
#
# Sourced, not run: it defines functions and variables only.

# 7 March 1991, 09:05 UTC: the stamps of every printed page header.
export TZ=UTC
export SOURCE_DATE_EPOCH=668336700
export LC_ALL=C.UTF-8

# Makes the fixture tree in $1:
#   README.TXT, GAMES\ (two files and a hidden one), EMPTY\ (nothing),
#   DOCS\ (160 files F001.TXT .. F160.TXT and OLD\ with one file).
# DOCS has 161 entries: five screen pages, and more printed rows than a page holds.
make_fixture() {
  local root=$1
  mkdir -p "$root/DOCS/OLD" "$root/GAMES" "$root/EMPTY"
  printf 'read me\r\n' > "$root/README.TXT"
  printf 'x%.0s' {1..1500} > "$root/GAMES/CHESS.EXE"
  printf 'y%.0s' {1..20} > "$root/GAMES/GO.DAT"
  printf 'z' > "$root/GAMES/.secret"
  printf 'old\r\n' > "$root/DOCS/OLD/NOTES.TXT"
  local i
  for i in $(seq -w 1 160); do printf '%s\r\n' "$i" > "$root/DOCS/F$i.TXT"; done
  find "$root" -exec touch -h -d '1991-03-07 09:05:00' {} +
}

# One life: the intro; the first options screen (Root Directory flipped to No,
# an invalid path refused, \DOCS typed, End); six listing pauses; "y" to run
# again and "n" to keep the page numbers; the second options screen (Path
# shows \DOCS\OLD, cut back to \DOCS, End); six pauses; "n" to end.
LIFE_INTRO=' '
LIFE_OPTIONS_1='{Down}{Right}{Down}\NOPE{Enter}'
LIFE_BOX_KEY=' '
LIFE_OPTIONS_1B='\DOCS{Enter}{End}'
LIFE_PAUSES='      '
LIFE_AGAIN_1='yn'
LIFE_OPTIONS_2='{Down}{Down}{Backspace}{Backspace}{Backspace}{Backspace}{End}'
LIFE_AGAIN_2='n'
LIFE_KEYS="$LIFE_INTRO$LIFE_OPTIONS_1$LIFE_BOX_KEY$LIFE_OPTIONS_1B$LIFE_PAUSES$LIFE_AGAIN_1$LIFE_OPTIONS_2$LIFE_PAUSES$LIFE_AGAIN_2"

# Prints "FAIL: message" on standard error and counts the failure.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Checks that file $1 holds the byte string printf "$2" gives at offset $3
# (negative: counted from the end).
expect_bytes_at() {
  local file=$1 want size offset got
  want=$(printf "$2" | od -An -tx1 | tr -d ' \n')
  size=$(printf "$2" | wc -c)
  offset=$3
  if [ "$offset" -lt 0 ]; then offset=$(( $(wc -c < "$file") + offset )); fi
  got=$(dd if="$file" bs=1 skip="$offset" count="$size" 2>/dev/null | od -An -tx1 | tr -d ' \n')
  [ "$got" = "$want" ] || fail "$file at $3: bytes $got, expected $want"
}
