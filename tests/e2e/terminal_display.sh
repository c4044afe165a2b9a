#!/usr/bin/env bash
# The terminal display end to end: display_demo in a tmux pane of 80 x 25.
# Checks code page 437 glyphs and a colour on the screen, keys arriving as PC
# codes, a terminal too small and resized, Esc ending the program, Ctrl+C and
# the ending and crash signals giving the terminal back, terminals without
# colours or cursor addressing, and the start without a terminal.
# Usage: terminal_display.sh PATH-OF-VORN (the demo is $VORN_BUILD_DIR/tests/display_demo).
set -u

demo="${VORN_BUILD_DIR:-$(dirname "$1")}/tests/display_demo"
[ -x "$demo" ] || { echo "no display_demo at $demo"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed"; exit 1; }

export LC_ALL=C.UTF-8
# A private server per start: a new server on a socket whose old server is
# still going away would go away with it.
starts=0
socket="vorn-e2e-display-$$-$starts"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
export TMUX_TMPDIR; TMUX_TMPDIR=$(mktemp -d)
trap 'tmux_ kill-server 2>/dev/null; rm -rf "$TMUX_TMPDIR"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Waits (up to 5 s) until the pane shows text matching pattern.
wait_for() {
  local pattern="$1"
  for _ in $(seq 50); do
    tmux_ capture-pane -p -t demo | grep -q -- "$pattern" && return 0
    sleep 0.1
  done
  return 1
}

# The character at (line, column) of the pane, both from 0.
cell() { local line; line=$(tmux_ capture-pane -p -t demo | sed -n "$(($1 + 1))p"); echo "${line:$2:1}"; }

# The newest "key ..." line the demo shows.
last_key() { tmux_ capture-pane -p -t demo | grep -o 'key [0-9]*\( [0-9][0-9]*\)\?' | tail -1; }

# The demo (with the options given) runs under a shell that stays, so the pane (and what the demo left
# on it) can be looked at after the demo ends: tmux hides the cursor of a dead pane.
start_demo() {
  tmux_ kill-server 2>/dev/null
  starts=$((starts + 1))
  socket="vorn-e2e-display-$$-$starts"
  tmux_ new-session -d -s demo -x 80 -y 25 -e TERM=tmux-256color -e LC_ALL="${demo_locale:-C.UTF-8}" \
    "env TERM='${demo_term:-tmux-256color}' '$demo' $*; echo \"demo status \$?\"; stty -a | grep -q -e ' -icanon' && echo 'tty raw' || echo 'tty cooked'; exec sleep 600"
  tmux_ set -s escape-time 0
  wait_for "${demo_shows:-Esc ends}" || { fail "the demo did not draw its screen"; tmux_ capture-pane -p -t demo; exit 1; }
}

check_cell() {
  local got; got=$(cell "$1" "$2")
  if [ "$got" = "$3" ]; then pass "$4 is $3"; else fail "$4: expected '$3' at $1,$2, got '$got'"; fi
}

check_key() {
  tmux_ send-keys -t demo "$1"
  for _ in $(seq 30); do [ "$(last_key)" = "$2" ] && break; sleep 0.1; done
  if [ "$(last_key)" = "$2" ]; then pass "$1 reads as $2"; else fail "$1: expected '$2', got '$(last_key)'"; fi
}

pane() { tmux_ display -p -t demo "$1"; }

# --- Glyphs and colours. The byte table's byte b stands at line 3 + b / 16,
# column 6 + 2 * (b % 16).
start_demo
check_cell 3 8 '☺' "byte 01h"
check_cell 15 24 '╔' "byte C9h"
check_cell 16 28 '█' "byte DBh"
check_cell 10 36 '⌂' "byte 7Fh"
check_cell 7 8 'A' "byte 41h"
check_cell 3 6 ' ' "byte 00h"
check_cell 0 0 '╔' "the screen frame's corner"

# Row 2 (20h-2Fh) is white on red (4Fh); row 1 (10h-1Fh) yellow on blue (1Eh).
coloured=$(tmux_ capture-pane -p -e -t demo)
if sed -n 6p <<<"$coloured" | grep -Eq $'\e\\[([0-9]+;)*41(;[0-9]+)*m'; then pass "white on red shows a red background"; else fail "no red background on line 5"; fi
if sed -n 5p <<<"$coloured" | grep -Eq $'\e\\[([0-9]+;)*93(;[0-9]+)*m'; then pass "yellow is bright yellow (16 colours)"; else fail "no bright yellow on line 4"; fi
if [ "$(pane '#{alternate_on}')" = 1 ]; then pass "the demo runs on the alternate screen"; else fail "not on the alternate screen"; fi

# --- Keys.
check_key Up "key 0 72"
check_key End "key 0 79"
check_key BSpace "key 8"
check_key F1 "key 0 59"
check_key F12 "key 0 134"
check_key a "key 97"
check_key M-x "key 0 45"
check_key C-a "key 1"
# Alt with keys that are not letters: the PC's Alt codes, never Esc and the key.
check_key M-1 "key 0 120"
check_key M-= "key 0 131"
check_key M-Enter "key 0 28"
check_key M-BSpace "key 0 14"
check_key M-Up "key 0 152"
check_key M-PPage "key 0 153"
check_key M-F1 "key 0 104"
check_key M-F12 "key 0 140"

# --- A terminal too small, then large again.
tmux_ resize-window -t demo -x 70 -y 20
if wait_for 'VORN needs a terminal of 80 x 25; this one is 70 x 20.'; then pass "a small terminal names both sizes"; else fail "no message for a small terminal"; tmux_ capture-pane -p -t demo; fi
tmux_ resize-window -t demo -x 80 -y 25
if wait_for 'Esc ends' && [ "$(cell 3 8)" = '☺' ]; then pass "resizing back redraws the screen"; else fail "no redraw after resizing"; fi

# --- Esc alone (held for the escape timeout) ends the demo normally.
tmux_ send-keys -t demo Escape
if wait_for 'demo status 0'; then pass "Esc ends the demo with status 0"; else fail "Esc did not end the demo"; tmux_ capture-pane -p -t demo; fi
[ "$(pane '#{alternate_on}')" = 0 ] && pass "the normal screen is back after Esc" || fail "still on the alternate screen after Esc"
[ "$(pane '#{cursor_flag}')" = 1 ] && pass "the cursor is visible after Esc" || fail "the cursor is hidden after Esc"

# --- Ctrl+C (the DOS break) and the ending signals give the terminal back
# with 128 + the signal; a crash signal gives it back too (its status is the
# crash's own, or a sanitizer's).
for ending in C-c:130 INT:130 HUP:129 TERM:143 USR1:138 SEGV: ABRT: QUIT:; do
  how=${ending%%:*} want=${ending#*:}
  start_demo
  tmux_ pipe-pane -t demo -o "cat > '$TMUX_TMPDIR/ending.out'"
  if [ "$how" = C-c ]; then
    tmux_ send-keys -t demo C-c
  else
    demo_pid=$(pgrep -P "$(pane '#{pane_pid}')" -x display_demo)
    [ -n "$demo_pid" ] || { fail "$how: cannot find the demo's process"; continue; }
    kill -"$how" "$demo_pid"
  fi
  wait_for 'tty ' || { fail "$how: the demo did not end"; continue; }
  status=$(tmux_ capture-pane -p -t demo | grep -o 'demo status [0-9]*' | grep -o '[0-9]*$')
  if [ -n "$want" ]; then
    [ "$status" = "$want" ] && pass "$how ends with status $want" || fail "$how: status $status, not $want"
  else
    [ "$status" != 0 ] && pass "$how ends with a failure status ($status)" || fail "$how: status 0"
  fi
  [ "$(pane '#{alternate_on}')" = 0 ] && pass "the normal screen is back after $how" || fail "still on the alternate screen after $how"
  [ "$(pane '#{cursor_flag}')" = 1 ] && pass "the cursor is visible after $how" || fail "the cursor is hidden after $how"
  wait_for 'tty cooked' && pass "the terminal is out of raw mode after $how" || fail "the terminal is left in raw mode after $how"
  # The demo's cursor is an underline (DECSCUSR 3); terminfo Se sets it back.
  # pipe-pane's cat writes the file on its own time: give it a moment under load.
  for _ in $(seq 30); do grep -q $'\e\\[2 q' "$TMUX_TMPDIR/ending.out" && break; sleep 0.1; done
  grep -q $'\e\\[2 q' "$TMUX_TMPDIR/ending.out" && pass "the cursor shape is reset after $how" || fail "the cursor shape is left as it was after $how"
done

# --- An MDA gets the monochrome rules: no colours, 70h in reverse (row 3, 30h-3Fh).
start_demo --video mda
mono=$(tmux_ capture-pane -p -e -t demo)
if grep -Eq $'\e\\[([0-9]+;)*(3[0-7]|4[0-7]|9[0-7])(;[0-9]+)*m' <<<"$mono"; then fail "colours on an MDA"; else pass "an MDA shows no colours"; fi
if sed -n 7p <<<"$mono" | grep -Eq $'\e\\[([0-9]+;)*7(;[0-9]+)*m'; then pass "70h is reverse on an MDA"; else fail "70h is not reverse on an MDA"; fi
[ "$(cell 6 8)" = '1' ] && pass "MDA text is shown" || fail "MDA: expected '1' at 6,8"

# --- A terminal without colours gets the monochrome rules as well.
demo_term=vt100 start_demo
if tmux_ capture-pane -p -e -t demo | grep -Eq $'\e\\[([0-9]+;)*(3[0-7]|4[0-7]|9[0-7])(;[0-9]+)*m'; then fail "colours on a vt100"; else pass "a vt100 shows no colours"; fi

# --- A terminal that cannot place the cursor is refused before anything is drawn.
demo_term=dumb demo_shows='demo status' start_demo
if wait_for 'demo status 2' && wait_for 'cannot place the cursor'; then pass "a dumb terminal is refused with status 2"; else fail "a dumb terminal was not refused"; tmux_ capture-pane -p -t demo; fi

# --- A locale that is not UTF-8 still gets UTF-8 frames.
demo_locale=C start_demo
check_cell 15 24 '╔' "byte C9h under LC_ALL=C"

# --- The screen comes from the shadow buffer when the profile has one, and
# its rows from the BIOS: 50 rows do not fit in 25.
start_demo --shadow-buffer
check_cell 15 24 '╔' "byte C9h through a shadow buffer"
demo_shows='this one is 80 x 25' start_demo --rows 50
if wait_for 'VORN needs a terminal of 80 x 50; this one is 80 x 25.'; then pass "50 rows need a taller terminal"; else fail "no message for 50 rows"; fi

# --- Without a terminal.
err=$("$demo" </dev/null 2>&1 >/dev/null); status=$?
if [ "$status" = 2 ] && grep -q 'needs a terminal' <<<"$err"; then pass "no terminal: status 2 and a message"; else fail "no terminal: status $status, '$err'"; fi
"$demo" --display none --keys 'ab{Up}{Esc}' </dev/null >/dev/null 2>&1; status=$?
[ "$status" = 0 ] && pass "--display none with a key script runs without a terminal" || fail "--display none: status $status"

if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
