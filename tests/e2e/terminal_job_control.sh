#!/usr/bin/env bash
# VORN in a real terminal that changes under it: tmux at 80 x 25 with an
# interactive shell runs vorn as a job. An exported COLUMNS/LINES does not
# fake the size; Ctrl+Z suspends (terminal given back) and fg draws the
# screen whole again with the keys working, and after the end the prompt
# comes below what the shell printed while vorn was stopped; a stop from outside (kill -STOP)
# followed by fg, or by kill -CONT after the terminal was reset and written
# to, takes the terminal back and repaints; while the terminal is too small
# keys are held until it is large again, and only Ctrl+C acts; on a terminal
# without colours the greyed rows are not bold like the active ones.
# Usage: terminal_job_control.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
command -v tmux > /dev/null || { echo "tmux is not installed: nothing to do"; exit 0; }

export LC_ALL=C.UTF-8 TZ=UTC SOURCE_DATE_EPOCH=668336700
work=$(mktemp -d)
mkdir -p "$work/c/DOCS"
echo data > "$work/c/DOCS/A.TXT"
starts=0
socket=vorn-jobs-$$-0
tm() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tm kill-server 2> /dev/null; rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

screen() { tm capture-pane -p -t jobs; }
row() { screen | sed -n "$1p"; }
pane() { tm display -p -t jobs "$1"; }

# wait_for PATTERN: polls the pane (5 s at most) until it shows PATTERN.
wait_for() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

# The process of vorn in the pane, and its terminal's modes.
# Looked for among the pane's own children: other tests run vorn at the same time.
vorn_pid() { pgrep -n -P "$(pane '#{pane_pid}')" -x vorn; }
tty_modes() { stty -F "$(pane '#{pane_tty}')" -a; }

# start [ENV=VALUE ...]: a fresh server with a shell, and vorn started in it
# on the intro screen; a key goes on to the options screen.
start() {
  tm kill-server 2> /dev/null
  starts=$((starts + 1))
  socket=vorn-jobs-$$-$starts
  tm new-session -d -s jobs -x 80 -y 25 -e TERM=tmux-256color \
    "cd '$work/c' && env PS1='$ ' bash --norc --noprofile -i"
  tm set -s escape-time 0
  wait_for '$' || { fail "no shell prompt"; exit 1; }
  tm send-keys -t jobs "clear; $* '$vorn' --printer '$work/out.prn'" Enter
}

to_options() {
  wait_for 'Vornakel' || { fail "no intro screen"; screen; return 1; }
  tm send-keys -t jobs ' '
  wait_for 'Floppy Name' || { fail "no options screen"; screen; return 1; }
}

# The options screen drawn whole, and a key acting on it: Right turns Floppy
# over, so its name row is no longer greyed; Left turns it back.
check_options_live() {
  local when=$1
  wait_for 'VORN 5.0 By QAX/JOV' || { fail "$when: no options screen"; screen; return; }
  [[ "$(row 1)" == *'[End] Execute VORN [Esc] Exit VORN ═╗' ]] && [[ "$(row 25)" == '╚═'*'Prev/Next Option ═'*'╝' ]] &&
    [[ "$(row 15)" == '║    Print Totals        :  '* ]] &&
    pass "$when: the screen is drawn whole" || { fail "$when: the screen is not whole"; screen; }
  [ "$(pane '#{alternate_on}')" = 1 ] || fail "$when: not on the alternate screen"
  tty_modes | grep -q -- '-icanon' || fail "$when: the terminal is not in the program's mode"
  tm send-keys -t jobs Right
  wait_for '    Floppy              :  Yes' && pass "$when: keys are read" || fail "$when: Right did nothing"
  tm send-keys -t jobs Left
  wait_for '    Floppy              :  No' || fail "$when: Left did nothing"
}

# finish STATUS: Esc ends vorn; the shell then says its status.
finish() {
  tm send-keys -t jobs Escape
  wait_for 'Program Aborting' > /dev/null
  sleep 0.3
  tm send-keys -t jobs 'echo "exit=$?"' Enter
  wait_for "exit=$1" && pass "vorn ends with status $1" || { fail "no exit=$1"; screen; }
}

# --- An exported COLUMNS/LINES does not stand for the terminal's size.
start COLUMNS=79 LINES=20
to_options
screen | grep -q 'needs a terminal' && fail "COLUMNS=79 shows the too-small message" || pass "COLUMNS=79 in an 80 x 25 terminal shows the program"
check_options_live "COLUMNS=79"
finish 0

# --- Ctrl+Z gives the terminal back and stops; fg draws the screen again.
start
to_options
tm send-keys -t jobs C-z
wait_for 'Stopped' && pass "Ctrl+Z stops vorn" || { fail "Ctrl+Z did not stop vorn"; screen; }
[ "$(pane '#{alternate_on}')" = 0 ] && pass "the normal screen is back after Ctrl+Z" || fail "still on the alternate screen after Ctrl+Z"
[ "$(pane '#{cursor_flag}')" = 1 ] || fail "the cursor is hidden after Ctrl+Z"
tm send-keys -t jobs 'echo while-stopped' Enter
wait_for 'while-stopped' || fail "the shell did not run a command while vorn was stopped"
tm send-keys -t jobs 'fg' Enter
check_options_live "fg after Ctrl+Z"
finish 0
# As after less: the prompt comes after everything printed meanwhile, which stays.
line_of() { screen | grep -n -m1 -F -- "$1" | cut -d: -f1; }
stopped_at=$(line_of 'Stopped') printed_at=$(line_of 'while-stopped') ended_at=$(line_of 'exit=0')
if [ -n "$stopped_at" ] && [ -n "$printed_at" ] && [ -n "$ended_at" ] &&
  [ "$stopped_at" -lt "$printed_at" ] && [ "$printed_at" -lt "$ended_at" ]; then
  pass "after Ctrl+Z, fg and the end the prompt follows what the shell printed meanwhile"
else
  fail "the end wrote over what was printed while vorn was stopped"; screen
fi

# --- A stop from outside, then fg.
start
to_options
kill -STOP "$(vorn_pid)"
wait_for 'Stopped' || fail "the shell did not see the stop"
tm send-keys -t jobs 'fg' Enter
check_options_live "fg after kill -STOP"

# --- Without a shell to take the terminal: a stop from outside while the
# terminal is reset and written over, then kill -CONT.
start_alone() {
  tm kill-server 2> /dev/null
  starts=$((starts + 1))
  socket=vorn-jobs-$$-$starts
  tm new-session -d -s jobs -x 80 -y 25 -e TERM=tmux-256color \
    "cd '$work/c' && '$vorn' --printer '$work/out.prn'; echo \"exit=\$?\"; exec sleep 600"
  tm set -s escape-time 0
}
start_alone
to_options
pid=$(vorn_pid)
kill -STOP "$pid"
sleep 0.2
stty -F "$(pane '#{pane_tty}')" sane
printf '\033[?1049l\033[2Jscribbled over\n' > "$(pane '#{pane_tty}')"
kill -CONT "$pid"
check_options_live "kill -CONT after a reset terminal"
screen | grep -q 'scribbled' && fail "what was written meanwhile stays on the screen" || pass "kill -CONT paints everything anew"
tm send-keys -t jobs Escape
wait_for 'exit=0' && pass "vorn ends with status 0" || { fail "no exit=0"; screen; }

# --- Too small: keys wait until the terminal is large again; Ctrl+C acts at once.
start
to_options
tm resize-window -t jobs -x 70 -y 20
wait_for 'VORN needs a terminal of 80 x 25; this one is 70 x 20.' || fail "no too-small message"
tm send-keys -t jobs Right
sleep 0.3
tm resize-window -t jobs -x 80 -y 25
wait_for '    Floppy              :  Yes' && pass "a key typed while too small is read once the screen can be seen" || { fail "the held key was lost"; screen; }
tm resize-window -t jobs -x 70 -y 20
wait_for 'this one is 70 x 20' || fail "no too-small message"
tm send-keys -t jobs Escape
sleep 0.5
if screen | grep -q 'this one is 70 x 20' && kill -0 "$(vorn_pid)" 2> /dev/null; then pass "Esc typed while too small does not end vorn blind"; else fail "vorn read Esc while too small"; screen; fi
tm send-keys -t jobs C-c
sleep 0.3
tm send-keys -t jobs 'echo "exit=$?"' Enter
wait_for 'exit=130' && pass "Ctrl+C ends vorn while too small (130)" || { fail "Ctrl+C while too small"; screen; }

# --- No colours: a greyed row (Floppy Name with Floppy No) is not bold, an active one is.
start TERM=xterm-mono
to_options
coloured=$(tm capture-pane -p -e -t jobs)
# bold_at TEXT: whether bold is in force where TEXT first stands (SGR 0 resets, 1 sets, 22 clears).
bold_at() {
  local bold=0 sgr
  while read -r sgr; do
    sgr=";${sgr:2:-1};"
    [[ "$sgr" == ';;' || "$sgr" == *';0;'* || "$sgr" == *';22;'* ]] && bold=0
    [[ "$sgr" == *';1;'* ]] && bold=1
  done < <(grep -o $'\e\\[[0-9;]*m' <<< "${coloured%%"$1"*}")
  echo "$bold"
}
if [ "$(bold_at 'Floppy              :')" = 1 ] && [ "$(bold_at 'Floppy Name')" = 0 ]; then
  pass "xterm-mono: greyed rows are told from active ones"
else
  fail "xterm-mono: bold $(bold_at 'Floppy Name') on a greyed row, $(bold_at 'Floppy              :') on an active one"
fi
finish 0

if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
