#!/usr/bin/env bash
# LPT1 rendered by the printer device: a headless life printing the fixture
# tree to PDF and to text for IBM Graphics, Epson FX and HP LaserJet, read
# back with poppler's tools (pages and sheet, embedded fonts, the words of
# every page, the pitch and line spacing from word positions, glyphs within
# their rows) and compared
# with the raw printer bytes of the same run; the same PDF twice from the
# same SOURCE_DATE_EPOCH; no PDF without DejaVu Sans Mono (a private
# fontconfig throughout); No Printer on 132-column forms, a sheet a page; A4 sheets; a printer file refused at start-up;
# and in tmux, a pipe reader that has the printout before the program waits
# for a key, and a PDF completed with its pages when VORN is killed (also
# headless while it prints: whole as soon as the program has ended).
# Usage: printer_rendered.sh VORN_BINARY
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=program_life_common.bash
source "$here/program_life_common.bash"
vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
check="$here/printer_rendered_check.py"

for tool in pdfinfo pdffonts pdftotext python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool is not installed (poppler-utils, python3): nothing to do"
    exit 0
  fi
done

work=$(mktemp -d)
socket=vorn-printer-$$
trap 'tmux -L "$socket" kill-server 2> /dev/null; rm -rf "$work"' EXIT
make_fixture "$work/fix"
# shellcheck source=private_fonts.bash
source "$here/private_fonts.bash"
if [ -z "$(dejavu_folder)" ]; then
  echo "FAIL: DejaVu Sans Mono is not installed (fonts-dejavu-core)"
  exit 1
fi

# print KEYS DEST [OPTIONS...]: a headless run over the fixture.
print() {
  local keys=$1 dest=$2
  shift 2
  (cd "$work" && "$vorn" --display none --drive "C=$work/fix" --keys "$keys" \
    --printer "$dest" "$@" > "$work/stdout" 2> "$work/stderr")
}

# Intro; Printer row: Right N times; Prompts During Print No; End; no second run.
keys_for() {
  local rights=""
  for _ in $(seq "$1"); do rights="$rights{Right}"; done
  echo "x{Down}{Down}{Down}$rights{Down}{Right}{End}n"
}

# --- A PDF is drawn in DejaVu Sans Mono or not at all: with no such font
# (only another one, which fontconfig would substitute), the run fails.

mkdir -p "$work/other-fonts"
other=$(find /usr/share/fonts -name '*.ttf' ! -name 'DejaVuSansMono*' -print -quit 2> /dev/null)
[ -n "$other" ] && cp "$other" "$work/other-fonts/"
private_fonts "$work/no-dejavu" "$work/other-fonts"
print "$(keys_for 0)" nofont.pdf
status=$?
[ "$status" -eq 160 ] || fail "no DejaVu: status $status, not 160"
grep -qF "the font DejaVu Sans Mono is not installed: install fonts-dejavu-core" "$work/stderr" ||
  fail "no DejaVu: '$(cat "$work/stderr")'"
[ -e "$work/nofont.pdf" ] && fail "no DejaVu: a PDF was left"
ls -A "$work" | grep -q '^\.nofont' && fail "no DejaVu: a temporary file was left"

private_fonts "$work/fonts"

# profile name, Right presses, body cell and title cell in points.
for profile in "IBM 0 4.2 7.2" "HP 2 4.32 7.2" "Epson 3 4.2 4.2"; do
  set -- $profile
  name=$1 keys=$(keys_for "$2") cell=$3 title_cell=$4
  print "$keys" "$name.prn" || fail "$name: raw run failed: $(cat "$work/stderr")"
  print "$keys" "$name.pdf" || fail "$name: PDF run failed: $(cat "$work/stderr")"
  grep -qxF "vorn: printout written to $work/$name.pdf" "$work/stderr" ||
    fail "$name: notice '$(cat "$work/stderr")'"
  print "$keys" "$name.txt" || fail "$name: text run failed: $(cat "$work/stderr")"

  pages=$(tr -cd '\f' < "$work/$name.prn" | wc -c)
  info=$(pdfinfo "$work/$name.pdf")
  grep -qE "^Pages: +$pages\$" <<< "$info" || fail "$name: $pages pages expected: $info"
  grep -qE "^Page size: +612 x 792 pts \(letter\)" <<< "$info" || fail "$name: not letter"
  grep -qE "^Title: +VORN catalogue" <<< "$info" || fail "$name: no title"
  grep -qE "^Creator: +VORN 5.0" <<< "$info" || fail "$name: no creator"
  grep -qE "^CreationDate: +Thu Mar  7 09:05:00 1991" <<< "$info" || fail "$name: date: $info"
  fonts=$(pdffonts "$work/$name.pdf" | tail -n +3)
  [ -n "$fonts" ] || fail "$name: no fonts"
  while read -r font _ _ _ emb sub _; do
    case $font in *+DejaVuSansMono) ;; *) fail "$name: font $font" ;; esac
    [ "$emb $sub" = "yes yes" ] || fail "$name: $font not embedded as a subset"
  done < <(pdffonts "$work/$name.pdf" | tail -n +3 | awk '{print $1, $2, $3, $4, $(NF-4), $(NF-3), $NF}')
  python3 "$check" pdf "$work/$name.prn" "$work/$name.pdf" "$cell" "$title_cell" ||
    fail "$name: the PDF's pages differ from the printout"
  python3 "$check" text "$work/$name.prn" "$work/$name.txt" ||
    fail "$name: the text differs from the printout"
  ! grep -q $'[\x01-\x08\x0b\x0d-\x1f]' "$work/$name.txt" || fail "$name: control codes in the text"
done

# No Printer: plain text on a wide carriage, one sheet for each page.
print "$(keys_for 1)" plain.prn || fail "No Printer: raw run failed"
print "$(keys_for 1)" plain.pdf || fail "No Printer: PDF run failed"
pages=$(tr -cd '\f' < "$work/plain.prn" | wc -c)
info=$(pdfinfo "$work/plain.pdf")
grep -qE "^Pages: +$pages\$" <<< "$info" || fail "No Printer: $pages sheets expected: $info"
grep -qE "^Page size: +1071 x 1008 pts" <<< "$info" || fail "No Printer: not 14 7/8 x 14 inch forms: $info"
pdftotext -layout "$work/plain.pdf" - | grep -qE '^ *FileName\.Ext +Size Time +Date +Attr +FileName\.Ext' ||
  fail "No Printer: a heading row is wrapped"

# The same job at the same SOURCE_DATE_EPOCH gives the same PDF.
print "$(keys_for 0)" again.pdf
cmp -s "$work/IBM.pdf" "$work/again.pdf" || fail "two runs gave different PDFs"
# The format by option, on A4.
print "$(keys_for 0)" a4.out --printer-format pdf --paper a4
pdfinfo "$work/a4.out" | grep -qE "^Page size: +595.2[0-9]* x 841.8[0-9]* pts \(A4\)" ||
  fail "--paper a4: $(pdfinfo "$work/a4.out" | grep 'Page size')"
ls -A "$work" | grep -q '^\.' && fail "a temporary file was left: $(ls -A "$work")"

# A printer file that cannot be written is refused before anything starts.
print "$(keys_for 0)" "$work/no/such/dir/out.pdf"
status=$?
[ "$status" -eq 2 ] || fail "missing folder: status $status, not 2"
grep -qxF "vorn: cannot print to $work/no/such/dir/out.pdf: No such file or directory" \
  "$work/stderr" || fail "missing folder: '$(cat "$work/stderr")'"

# Killed while it prints, headless: the PDF stands whole, and the temporary
# file is gone, as soon as the program has ended (the rendering of what it
# printed is not left running behind it).
mkdir -p "$work/big"
for d in $(seq 100 499); do
  mkdir "$work/big/D$d"
  (cd "$work/big/D$d" && touch $(seq -f 'F%g.TXT' 1 150))
done
mkdir "$work/killed"
(cd "$work" && exec "$vorn" --display none --drive "C=$work/big" --keys "$(keys_for 0)" \
  --printer "$work/killed/big.pdf" > /dev/null 2>&1) &
# Killed once printing has begun: its temporary file is there.
for _ in $(seq 400); do ls -A "$work/killed" | grep -q '^\.' && break; sleep 0.01; done
kill -TERM $! 2> /dev/null
wait $!
ls -A "$work/killed" | grep -q '^\.' && fail "killed headless: a temporary file was left: $(ls -A "$work/killed")"
pdfinfo "$work/killed/big.pdf" > /dev/null 2>&1 || fail "killed headless: no whole PDF when the program ended"
rm -rf "$work/big" "$work/killed"

if ! command -v tmux > /dev/null; then
  echo "tmux is not installed: the terminal checks are skipped"
else
  tm() { tmux -L "$socket" "$@"; }
  # wait_for_pause TEXT: polls until the listing pause shows with TEXT on screen.
  wait_for_pause() {
    local screen
    for _ in $(seq 200); do
      screen=$(tm capture-pane -p -t p)
      case $screen in *"Press Any Key To Continue"*"") ;; *) sleep 0.05; continue ;; esac
      case $screen in *"$1"*) return 0 ;; esac
      sleep 0.05
    done
    fail "no listing pause with '$1'"
    return 1
  }
  # run_in_tmux DEST: the fixture with pauses, in a terminal, past the intro
  # and the options screen and the root's listing (printed after it is shown)
  # to the first pause in \DOCS.
  run_in_tmux() {
    rm -f "$work/status"
    tm kill-server 2> /dev/null
    tm new-session -d -s p -x 80 -y 25 \
      "cd '$work' && '$vorn' --drive 'C=$work/fix' --keys 'x{End}' --printer '$1'; echo exit=\$? > '$work/status'"
    wait_for_pause "[ \\ ]" || return 1
    tm send-keys -t p Space
    wait_for_pause "[ \\DOCS ]"
  }

  # A pipe's reader has what was printed before the program waits.
  if run_in_tmux "|cat > piped.prn"; then
    sleep 0.2
    grep -q "VORN 5.0 By QAX/JOV" "$work/piped.prn" 2> /dev/null ||
      fail "the pipe's reader had nothing at the first pause"
  fi
  tm kill-server 2> /dev/null

  # Killed while it waits: the PDF is completed with what was printed.
  if run_in_tmux killed.pdf; then
    pid=$(tm list-panes -t p -F '#{pane_pid}')
    vorn_pid=$(pgrep -P "$pid" -x vorn | head -1)
    kill -TERM "$vorn_pid"
    for _ in $(seq 200); do [ -e "$work/killed.pdf" ] && break; sleep 0.05; done
    pdfinfo "$work/killed.pdf" > /dev/null 2>&1 || fail "no complete PDF after SIGTERM"
    pdftotext "$work/killed.pdf" - | grep -q "README" || fail "the killed PDF lacks the page printed"
    ls -A "$work" | grep -q '^\.' && fail "SIGTERM left a temporary file"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "rendered printer: all checks passed"
