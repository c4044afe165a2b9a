#!/usr/bin/env bash
# The toolkit failure report: a heap too small for the program's windows ends
# it with status 1 and the report box ("Not enough Heap space!") printed as
# text on standard output, in a real terminal (tmux, after full-screen mode
# is left) and without a screen (--display none).
# Usage: failure_report.sh VORN_BINARY
set -u

vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
failures=0
pass() { echo "ok: $*"; }
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
socket=vorn-report-$$
trap 'tmux -L "$socket" kill-server 2> /dev/null; rm -rf "$work"' EXIT

# shows_report TEXT WHAT: TEXT holds the whole report box.
shows_report() {
  local line
  for line in 'Not enough Heap space!' 'Mem=' 'Program halted.'; do
    grep -qF -- "$line" <<< "$1" && pass "$2: '$line' shown" || fail "$2: no '$line' in: $1"
  done
}

# Without a screen.
out=$(cd "$work" && "$vorn" --heap 5000 --display none --keys x 2> "$work/err")
status=$?
[ "$status" = 1 ] && pass "headless: status 1" || fail "headless: status $status ($(cat "$work/err"))"
shows_report "$out" headless

# In a terminal.
if ! command -v tmux > /dev/null; then
  echo "tmux is not installed: the terminal half is skipped"
else
  tmux -L "$socket" -f /dev/null new-session -d -s report -x 80 -y 25 \
    "cd '$work' && TERM=xterm-256color '$vorn' --heap 5000; echo \"vorn status \$?\"; sleep 60"
  tries=0 pressed=0
  while :; do
    screen=$(tmux -L "$socket" capture-pane -p -t report)
    grep -q 'vorn status' <<< "$screen" && break
    if [ "$pressed" = 0 ] && grep -q 'Press any key' <<< "$screen"; then
      tmux -L "$socket" send-keys -t report x
      pressed=1
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge 200 ]; then
      fail "tmux: vorn did not end; the screen was: $screen"
      break
    fi
    sleep 0.05
  done
  grep -q 'vorn status 1' <<< "$screen" && pass "tmux: status 1" || fail "tmux: not status 1: $screen"
  shows_report "$screen" tmux
  [ "$(tmux -L "$socket" display-message -p -t report '#{alternate_on}')" = 0 ] &&
    pass "tmux: the normal screen is back" || fail "tmux: still on the alternate screen"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
