#!/usr/bin/env bash
# The program's whole life in a real terminal: tmux at 80 x 25 runs vorn on a
# fixture tree through the intro, the options screen (moves, a flipped
# switch, an invalid path and its red box, a typed path), five listing pages
# of one directory and one of another, the run-again box, a second run that
# goes on with the page numbers, and the exit. Each screen state is read back
# with capture-pane (text, and colours with -e) and its rows and colours
# checked; the printout is compared byte for byte with a headless run of the
# same keys; the exit status and the terminal given back are checked. A short
# second life on a monochrome adapter ends with Esc.
# The options screen and the first listing page are also compared with the
# plain-text captures kept in tests/e2e/captures/ (written anew when they are
# missing or when VORN_UPDATE_CAPTURES=1).
# Usage: program_life_tmux.sh VORN_BINARY
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=program_life_common.bash
source "$here/program_life_common.bash"
vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

if ! command -v tmux > /dev/null; then
  echo "tmux is not installed: nothing to do"
  exit 0
fi

work=$(mktemp -d)
socket=vorn-life-$$
trap 'tmux -L "$socket" kill-server 2> /dev/null; rm -rf "$work"' EXIT
make_fixture "$work/fix"
captures=$here/captures

# keep_capture NAME: the last capture, trailing blanks removed, matches
# captures/NAME, or becomes it.
keep_capture() {
  sed 's/ *$//' "$work/screen" > "$work/$1"
  if [ "${VORN_UPDATE_CAPTURES:-0}" = 1 ] || [ ! -e "$captures/$1" ]; then
    mkdir -p "$captures"
    cp "$work/$1" "$captures/$1"
  else
    diff -u "$captures/$1" "$work/$1" >&2 || fail "the screen differs from captures/$1"
  fi
}

tm() { tmux -L "$socket" "$@"; }

# capture: the pane's text now, one line per row, in $work/screen.
capture() { tm capture-pane -p -t life > "$work/screen"; }

# row N: row N of the last capture.
row() { sed -n "$1p" "$work/screen"; }

# wait_for ROW TEXT: polls the pane until row ROW holds TEXT (10 s at most).
wait_for() {
  local tries=0
  while :; do
    capture
    case $(row "$1") in *"$2"*) return 0 ;; esac
    tries=$((tries + 1))
    if [ "$tries" -ge 200 ]; then
      fail "row $1 never showed '$2'; the screen was:"
      cat "$work/screen" >&2
      exit 1
    fi
    sleep 0.05
  done
}

# expect_row ROW TEXT: row ROW of the last capture is exactly TEXT, trailing
# blanks aside.
# The "exit=N" line the pane's shell writes when vorn ends (waits up to 10 s).
exit_status() {
  for _ in $(seq 200); do [ -s "$work/status" ] && break; sleep 0.05; done
  cat "$work/status" 2> /dev/null
}

expect_row() {
  local got
  got=$(row "$1" | sed 's/ *$//')
  [ "$got" = "$2" ] || fail "row $1 is '$got', expected '$2'"
}

# attrs: the PC attribute (two hex digits) of every cell of the pane, as
# "ROW COL ATTR" lines in $work/attrs, from the SGR colours of capture-pane -e
# (ANSI colour numbers turned back into PC ones; bold counts as bright).
attrs() {
  tm capture-pane -p -e -t life | LC_ALL=C awk '
    BEGIN { fg = 7; bg = 0; bold = 0; split("0 4 2 6 1 5 3 7", pc, " ") }
    function pccolour(ansi) { return ansi >= 8 ? pc[ansi - 8 + 1] + 8 : pc[ansi + 1] }
    function sgr(list,   n, p, i, v) {
      n = split(list, p, ";")
      if (n == 0) { fg = 7; bg = 0; bold = 0 }
      for (i = 1; i <= n; i++) {
        v = p[i] + 0
        if (v == 0) { fg = 7; bg = 0; bold = 0 }
        else if (v == 1) bold = 1
        else if (v == 22) bold = 0
        else if (v >= 30 && v <= 37) fg = v - 30
        else if (v >= 90 && v <= 97) fg = v - 90 + 8
        else if (v == 39) fg = 7
        else if (v >= 40 && v <= 47) bg = v - 40
        else if (v >= 100 && v <= 107) bg = v - 100 + 8
        else if (v == 49) bg = 0
        else if ((v == 38 || v == 48) && p[i + 1] == 5) {
          if (v == 38) fg = p[i + 2] + 0; else bg = p[i + 2] + 0
          i += 2
        }
      }
    }
    {
      line = $0; column = 0
      while (length(line) > 0) {
        if (substr(line, 1, 2) == "\033[") {
          end = index(line, "m")
          sgr(substr(line, 3, end - 3))
          line = substr(line, end + 1)
          continue
        }
        c = substr(line, 1, 1); line = substr(line, 2)
        if (c ~ /[\200-\277]/) continue
        column++
        f = fg; if (bold && f < 8) f += 8
        printf "%d %d %X%X\n", NR, column, pccolour(bg % 16), pccolour(f % 16)
      }
    }' > "$work/attrs"
}

# expect_attr ROW FIRST LAST ATTR: cells FIRST..LAST of row ROW have the PC
# attribute ATTR (two hex digits), read with the last attrs.
expect_attr() {
  local r=$1 first=$2 last=$3 want=$4 bad
  bad=$(awk -v r="$r" -v a="$first" -v b="$last" -v want="$want" \
    '$1 == r && $2 >= a && $2 <= b && $3 != want { printf "%d:%s ", $2, $3 }' "$work/attrs")
  [ -z "$bad" ] || fail "row $r columns $first-$last should be $want, found $bad"
}

# expect_cursor TEXT: "VISIBLE X Y" of the pane's cursor (from 0) begins with TEXT.
expect_cursor() {
  local got
  got=$(tm display-message -p -t life '#{cursor_flag} #{cursor_x} #{cursor_y}')
  case $got in "$1"*) ;; *) fail "cursor is '$got', expected '$1'" ;; esac
}

keys() { tm send-keys -t life "$@"; }
text() { tm send-keys -t life -l "$1"; }

# The pane: a plain shell at 80 x 25 that runs vorn, then notes its status.
tm -f /dev/null new-session -d -x 80 -y 25 -s life "env PS1='$ ' bash --norc --noprofile"
tm set-option -t life status off > /dev/null
wait_for 1 '$'
text "cd '$work' && '$vorn' --drive C='$work/fix' --printer '$work/tty.prn'; echo \"exit=\$?\" > '$work/status'"
keys Enter

# The intro.
wait_for 25 'Press any key to continue'
expect_row 3 ' ║ █▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒««-             Vornakel              -»»▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒█ ║'
expect_row 6 ' ║ █ │ ▌  This program was written so that I could obtain a complete   ▌ │ █ ║'
expect_row 20 ' ║ █ │ ▌▒┌─ Version 5.0 ─┐▒                          ▒ Apr  30, 1990 ▒ ▌ │ █ ║'
attrs
expect_attr 3 1 80 1F
expect_attr 13 27 54 0F
expect_attr 14 28 53 1F
expect_attr 24 1 80 0F
expect_attr 25 1 80 0F
expect_cursor '1 43 20'
keys Space

# The options screen with the defaults; the Floppy switch is active.
wait_for 1 ' VORN 5.0 By QAX/JOV '
expect_row 1 '╔═ VORN 5.0 By QAX/JOV ═══════════════════ [End] Execute VORN [Esc] Exit VORN ═╗'
wait_for 6 '║    Floppy              :  No      (Yes,No)                                   ║'
expect_row 6 '║    Floppy              :  No      (Yes,No)                                   ║'
wait_for 9 '║    Root Directory      :  Yes                                                ║'
expect_row 9 '║    Root Directory      :  Yes                                                ║'
wait_for 12 '║    Print               :  Yes                                                ║'
expect_row 12 '║    Print               :  Yes                                                ║'
wait_for 25 '╚═══════════════ ←→ Prev/Next Option Value ↑↓ Prev/Next Option ════════════════╝'
expect_row 25 '╚═══════════════ ←→ Prev/Next Option Value ↑↓ Prev/Next Option ════════════════╝'
keep_capture options_screen.txt
attrs
expect_attr 1 4 22 1D
expect_attr 6 6 26 1E
expect_attr 6 29 31 71
expect_attr 6 37 44 1D
expect_attr 7 6 26 18
expect_attr 10 6 26 18

# Down to Root Directory, flip it to No: the Path row comes back to life.
keys Down
wait_for 9 'Root Directory      :  Yes     (Yes,No)'
keys Right
wait_for 9 'Root Directory      :  No      (Yes,No)'
keys Down
wait_for 9 'Root Directory      :  No                                                 ║'
expect_row 9 '║    Root Directory      :  No                                                 ║'
attrs
expect_attr 10 6 26 1E

# An invalid path: the red box, over rows 10-14.
text '\NOPE'
wait_for 10 'Path                :  \NOPE'
keys Enter
wait_for 12 'Invalid Path'
expect_row 14 '║    Prom╚════[ Press Any Key to Continue ]═════╝                              ║'
attrs
expect_attr 12 11 48 4F
expect_attr 14 10 49 4F
keys Space
wait_for 12 'Print               :  Yes'
expect_row 10 '║    Path                :                                                     ║'

# A path that exists, then End starts the run.
text '\DOCS'
wait_for 10 'Path                :  \DOCS'
keys Enter
wait_for 12 'Print               :  Yes     (Yes,No)'
keys End

# Five screen pages of \DOCS (161 entries), then one of \DOCS\OLD.
wait_for 23 '<< Press Any Key To Continue >>'
expect_row 1 '╔═[ \DOCS ]════════════════════════════════════════════════════════════════════╗'
expect_row 3 '║ F001    .TXT       5 09:05 03-07-91    F020    .TXT       5 09:05 03-07-91   ║'
expect_row 21 '║ F019    .TXT       5 09:05 03-07-91    F038    .TXT       5 09:05 03-07-91   ║'
expect_row 23 '║                       << Press Any Key To Continue >>                        ║'
keep_capture listing_page.txt
attrs
expect_attr 1 1 80 1F
expect_attr 3 2 79 1F
expect_cursor '0 '
first_of_page=(F039 F077 F115 F153)
for first in "${first_of_page[@]}"; do
  keys Space
  wait_for 3 "║ $first "
done
expect_row 4 '║ F154    .TXT       5 09:05 03-07-91                                          ║'
expect_row 11 '║ old            [dir] 09:05 03-07-91                                          ║'
keys Space
wait_for 1 '[ \DOCS\OLD ]'
wait_for 3 '║ NOTES   .TXT       5 09:05 03-07-91                                          ║'
expect_row 3 '║ NOTES   .TXT       5 09:05 03-07-91                                          ║'
keys Space

# The run-again box; "y" runs again, "n" keeps the page numbers.
wait_for 7 'Run VORN Again? [y,N]'
expect_row 5 '║        ╔══════════════════════════════════════╗                              ║'
attrs
expect_attr 5 10 49 3E
expect_attr 7 11 48 3F
keys y
wait_for 7 'Restart Page Numbers at 1? [y,N]'
keys n

# The second options screen shows the last directory of the run as the Path.
wait_for 1 ' VORN 5.0 By QAX/JOV '
wait_for 10 '║    Path                :  \DOCS\OLD                                          ║'
expect_row 10 '║    Path                :  \DOCS\OLD                                          ║'
keys Down Down
wait_for 10 'Path                :  \DOCS\OLD'
keys BSpace BSpace BSpace BSpace
wait_for 10 '║    Path                :  \DOCS  '
keys End
wait_for 1 '[ \DOCS ]'
for first in "${first_of_page[@]}"; do
  keys Space
  wait_for 3 "║ $first "
done
keys Space
wait_for 1 '[ \DOCS\OLD ]'
keys Space
wait_for 7 'Run VORN Again? [y,N]'
keys n

# The end: status 0, the terminal given back to the shell.
[ "$(exit_status)" = "exit=0" ] || fail "exit status: $(exit_status)"
[ "$(tm display-message -p -t life '#{alternate_on}')" = 0 ] ||
  fail "the pane is still on the alternate screen"
capture
grep -q -- "--printer '$work/tty.prn'" "$work/screen" ||
  fail "the shell's screen did not come back"

# A monochrome adapter: the intro goes to its video memory at B000h; Esc on
# the options screen ends the program with status 0.
rm -f "$work/status"
text "clear; '$vorn' --video mda --drive C='$work/fix' --printer '$work/mda.prn'; echo \"exit=\$?\" > '$work/status'"
keys Enter
wait_for 25 'Press any key to continue'
expect_row 3 ' ║ █▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒««-             Vornakel              -»»▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒█ ║'
keys Space
wait_for 1 ' VORN 5.0 By QAX/JOV '
keys Escape
[ "$(exit_status)" = "exit=0" ] || fail "monochrome: exit status $(exit_status)"
[ ! -e "$work/mda.prn" ] || fail "monochrome: something was printed"

# The printout: pages 1 to 3, the same bytes as without a terminal.
(cd "$work" && "$vorn" --display none --keys "$LIFE_KEYS" --drive C="$work/fix" \
  --printer "$work/headless.prn" 2> /dev/null)
status=$?
[ "$status" = 0 ] || fail "headless run: status $status"
cmp "$work/tty.prn" "$work/headless.prn" || fail "the printouts differ"
for page in 1 2 3; do
  grep -aq " VORN 5.0 By QAX/JOV 03/07/91  09:05 Page  $page"$'\r' "$work/tty.prn" ||
    fail "no header of page $page"
done
expect_bytes_at "$work/tty.prn" '\f' -1

[ "$failures" = 0 ] || exit 1
echo "program life in tmux: all checks passed"
