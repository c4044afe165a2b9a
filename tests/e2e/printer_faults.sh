#!/usr/bin/env bash
# The printer at its edges never hangs the program and never reports a lost
# printout as written: a FIFO without a reader (error 160 at once) and one
# whose reader stalls (SIGTERM ends vorn within two seconds, the terminal
# given back, in tmux); a rendered job to a command that never reads, ended
# by SIGTERM; SIGHUP saying the printout is incomplete, a raw command that
# stopped reading ended with it; few file descriptors
# (a whole PDF or error 160, the earlier printout kept); the printout's folder
# removed, or moved, during the walk (error 160, no temporary file left, also
# after SIGKILL, when the device completes the pages printed); a PDF written through a symbolic link with the replaced
# file's mode; and the host out of memory (ulimit -v), also just short of
# loading, where the start must not crash.
# Usage: printer_faults.sh VORN_BINARY
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=program_life_common.bash
source "$here/program_life_common.bash"
vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

work=$(mktemp -d)
starts=0
socket=vorn-faults-$$-0
tm() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tm kill-server 2> /dev/null; rm -rf "$work"' EXIT
make_fixture "$work/fix"
# shellcheck source=private_fonts.bash
source "$here/private_fonts.bash"
private_fonts "$work/fonts"
# A tree whose printout fills any pipe: 30 directories of 150 files.
mkdir "$work/big"
for d in $(seq 100 129); do
  mkdir "$work/big/D$d"
  (cd "$work/big/D$d" && touch $(seq -f 'F%g.TXT' 1 150))
done

# Intro; Prompts During Print No; End; no second run.
no_pauses='x{Down}{Down}{Down}{Down}{Right}{End}n'

# headless TREE DEST [OPTIONS...]: a run without pauses (killed after 30 s,
# should it hang); status in $status.
headless() {
  local tree=$1 dest=$2
  shift 2
  (cd "$work" && timeout -s KILL 30 "$vorn" --display none --drive "C=$work/$tree" --keys "$no_pauses" \
    --printer "$dest" "$@" > /dev/null 2> "$work/stderr")
  status=$?
}

# started_headless TREE DEST [OPTIONS...]: the same run in the background; its PID in $pid.
started_headless() {
  local tree=$1 dest=$2
  shift 2
  (cd "$work" && exec "$vorn" --display none --drive "C=$work/$tree" --keys "$no_pauses" \
    --printer "$dest" "$@" > /dev/null 2> "$work/stderr") &
  pid=$!
}

# ends_within SECONDS PID: waits for the background PID to end; its status in $status.
ends_within() {
  local tenths=$(($1 * 10))
  for _ in $(seq "$tenths"); do
    kill -0 "$2" 2> /dev/null || break
    sleep 0.1
  done
  if kill -0 "$2" 2> /dev/null; then
    kill -KILL "$2"
    wait "$2"
    return 1
  fi
  wait "$2"
  status=$?
}

# --- 1. A FIFO with no reader is a printer failure at once.

mkfifo "$work/lpt.fifo"
headless fix lpt.fifo
[ "$status" -eq 160 ] || fail "FIFO without a reader: status $status, not 160"
grep -qxF "Runtime error 160 at open of LPT1 (lpt.fifo): no program is reading lpt.fifo." \
  "$work/stderr" || fail "FIFO without a reader: '$(cat "$work/stderr")'"

# --- 2. A rendered job to a command that never reads: SIGTERM ends vorn at

# once, the device and the command with it.
sleeper="sleep 29.$$"
started_headless big "|exec $sleeper" --printer-format text
sleep 1
kill -TERM "$pid"
if ends_within 3 "$pid"; then
  [ "$status" -eq 143 ] || fail "stalled command: status $status, not 143"
  grep -qxF "vorn: incomplete printout sent to |exec $sleeper: the printer device did not finish within a second" \
    "$work/stderr" || fail "stalled command: '$(cat "$work/stderr")'"
  sleep 0.2
  pgrep -f "^$sleeper\$" > /dev/null && fail "stalled command: the command still runs"
else
  fail "stalled command: vorn did not end within 3 seconds of SIGTERM"
fi

# --- SIGHUP while printing to a raw command that stopped reading says the
# printout is incomplete, as Ctrl+C does, and ends the command after a
# second (SIGTERM, then SIGKILL for one that ignores it).

hanger="sleep 28.$$"
started_headless big "|exec $hanger"
sleep 1
kill -HUP "$pid"
if ends_within 3 "$pid"; then
  [ "$status" -eq 129 ] || fail "SIGHUP: status $status, not 129"
  grep -qxF "vorn: incomplete printout sent to |exec $hanger: the printer command did not finish within a second" \
    "$work/stderr" || fail "SIGHUP: '$(cat "$work/stderr")'"
  pgrep -f "^$hanger\$" > /dev/null && fail "SIGHUP: the raw command still runs"
else
  fail "SIGHUP: vorn did not end within 3 seconds"
fi
for hanger_pid in $(pgrep -f "^$hanger\$"); do kill "$hanger_pid"; done

deaf="sleep 27.$$"
started_headless big "|trap '' TERM; $deaf"
sleep 1
kill -TERM "$pid"
if ends_within 3 "$pid"; then
  [ "$status" -eq 143 ] || fail "deaf command: status $status, not 143"
  pgrep -f "^$deaf\$" > /dev/null && fail "deaf command: its group still runs"
else
  fail "deaf command: vorn did not end within 3 seconds of SIGTERM"
fi
for deaf_pid in $(pgrep -f "^$deaf\$"); do kill -KILL "$deaf_pid"; done

# --- 3. Few file descriptors: a whole PDF, or error 160 with the earlier printout kept.

headless fix good.pdf
cp "$work/good.pdf" "$work/earlier.pdf"
whole=0 refused=0
# Counted from the descriptors vorn is started with (a test runner may leave some open).
inherited=$(($(ls /proc/self/fd | wc -l) - 1))
limits=$(seq $((inherited + 3)) $((inherited + 11)))
# The sanitizers' run-time needs descriptors of its own and reports its own
# failures as faults of the program, so a sanitized build is not run short.
if ldd "$vorn" 2> /dev/null | grep -q libasan; then
  echo "AddressSanitizer build: the descriptor limits are skipped"
  limits= whole=1 refused=1
fi
for n in $limits; do
  (ulimit -n "$n" && cd "$work" && "$vorn" --display none --drive "C=$work/fix" \
    --keys "$no_pauses" --printer good.pdf > /dev/null 2> "$work/stderr")
  status=$?
  if [ "$status" -eq 0 ]; then
    whole=$((whole + 1))
    pdffonts "$work/good.pdf" 2> /dev/null | grep -q DejaVuSansMono ||
      fail "ulimit -n $n: status 0 but no whole PDF"
    cp "$work/good.pdf" "$work/earlier.pdf"
  elif [ "$status" -eq 160 ]; then
    refused=$((refused + 1))
    grep -q "^Runtime error 160 at .* (good.pdf): .*Too many open files\.$" "$work/stderr" ||
      fail "ulimit -n $n: '$(cat "$work/stderr")'"
    cmp -s "$work/good.pdf" "$work/earlier.pdf" || fail "ulimit -n $n: the earlier printout was replaced"
  else
    fail "ulimit -n $n: status $status: $(cat "$work/stderr")"
  fi
done
[ "$whole" -gt 0 ] && [ "$refused" -gt 0 ] || fail "ulimit -n: $whole whole, $refused refused"
ls -A "$work" | grep -q '^\.' && fail "ulimit -n: a temporary file was left: $(ls -A "$work")"

# --- 6. Through a symbolic link to the file at its end, keeping its mode.

mkdir "$work/real"
echo earlier > "$work/real/target.pdf"
chmod 640 "$work/real/target.pdf"
ln -s real/target.pdf "$work/link.pdf"
headless fix link.pdf
[ "$status" -eq 0 ] || fail "link: status $status"
[ -L "$work/link.pdf" ] || fail "link: the link was replaced"
pdfinfo "$work/real/target.pdf" > /dev/null 2>&1 || fail "link: the target is no PDF"
[ "$(stat -c %a "$work/real/target.pdf")" = 640 ] || fail "link: mode $(stat -c %a "$work/real/target.pdf")"
[ "$(ls -A "$work/real")" = target.pdf ] || fail "link: left $(ls -A "$work/real")"

# --- 8. Out of memory: the message and status 203 at every limit where the

# program loads but cannot finish, never an abort. (Not under AddressSanitizer,
# which needs more address space than any such limit.)
if ldd "$vorn" 2> /dev/null | grep -q libasan; then
  echo "AddressSanitizer build: the memory limits are skipped"
else
  mkdir -p "$work/many/D"
  (cd "$work/many/D" && seq -f 'a-file-with-a-long-name-%g.txt' 1 30000 | xargs touch)
  loads=""
  for kb in $(seq 8000 1000 80000); do
    if (ulimit -v "$kb" && "$vorn" --version > /dev/null 2>&1); then loads=$kb; break; fi
  done
  # Just short of that limit the set-up before main runs out of memory: the
  # loader may refuse (127) or vorn say so (203), but nothing may crash.
  for kb in $(seq $((${loads:-0} - 1000)) 16 "${loads:-0}"); do
    [ -n "$loads" ] || break
    (ulimit -v "$kb" && exec "$vorn" --version > /dev/null 2> "$work/stderr")
    status=$?
    case $status in
      0 | 127) ;;
      203) grep -qxF "vorn: not enough memory" "$work/stderr" || fail "ulimit -v $kb: '$(cat "$work/stderr")'" ;;
      *) fail "ulimit -v $kb: vorn --version: status $status: $(head -c 300 "$work/stderr")" ;;
    esac
  done
  short=0
  for kb in $(seq "${loads:-0}" 2000 $((${loads:-0} + 30000))); do
    [ -n "$loads" ] || break
    (ulimit -v "$kb" && cd "$work" && "$vorn" --display none --drive "C=$work/many" \
      --keys "$no_pauses" --printer many.prn > /dev/null 2> "$work/stderr")
    status=$?
    case $status in
      0) ;;
      203)
        short=$((short + 1))
        grep -qxF "vorn: not enough memory" "$work/stderr" || fail "ulimit -v $kb: '$(cat "$work/stderr")'"
        ;;
      *) fail "ulimit -v $kb: status $status: $(head -c 300 "$work/stderr")" ;;
    esac
  done
  [ "$short" -gt 0 ] || fail "ulimit -v: no limit between ${loads:-?} KB and 30 MB more ran out of memory"
fi

if ! command -v tmux > /dev/null; then
  echo "tmux is not installed: the terminal checks are skipped"
else
  # in_tmux COMMAND: a fresh server running COMMAND in $work, its status in $work/status.
  in_tmux() {
    rm -f "$work/status"
    tm kill-server 2> /dev/null
    starts=$((starts + 1))
    socket=vorn-faults-$$-$starts
    tm new-session -d -s p -x 80 -y 25 -e TERM=tmux-256color \
      "cd '$work' && $1 2> '$work/stderr'; echo \$? > '$work/status'; exec sleep 600"
  }
  screen() { tm capture-pane -p -t p; }
  wait_for_screen() {
    for _ in $(seq 200); do screen | grep -qF -- "$1" && return 0; sleep 0.05; done
    fail "the screen never showed '$1'"; screen
    return 1
  }
  given_back() {
    [ "$(tm display -p -t p '#{alternate_on}')" = 0 ] || fail "$1: still on the alternate screen"
    stty -F "$(tm display -p -t p '#{pane_tty}')" -a | grep -q -- ' icanon' ||
      fail "$1: the terminal is still raw"
  }
  ended_with() {
    for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.02; done
    [ "$(cat "$work/status" 2> /dev/null)" = "$2" ] ||
      fail "$1: status '$(cat "$work/status" 2> /dev/null)', not $2: $(cat "$work/stderr")"
  }
  vorn_in_pane() { pgrep -P "$(tm list-panes -t p -F '#{pane_pid}')" -x vorn | head -1; }
  # past_the_root: at the pause in \DOCS, after the root's listing was printed.
  past_the_root() {
    wait_for_screen "Press Any Key To Continue" || return 1
    tm send-keys -t p Space
    wait_for_screen '[ \DOCS ]'
  }
  # keys_until_the_end: a key at each pause until the run-again question, then n.
  keys_until_the_end() {
    for _ in $(seq 400); do
      [ -e "$work/status" ] && return
      if screen | grep -q 'Run VORN Again'; then
        tm send-keys -t p n
        return
      fi
      tm send-keys -t p Space
      sleep 0.02
    done
  }

  # --- 1. A FIFO whose reader never reads: SIGTERM ends vorn within two seconds.

  (exec sleep 30 < "$work/lpt.fifo") &
  reader=$!
  in_tmux "'$vorn' --drive C='$work/big' --keys '$no_pauses' --printer lpt.fifo"
  sleep 1.5
  vorn_pid=$(vorn_in_pane)
  if [ -n "$vorn_pid" ]; then
    kill -TERM "$vorn_pid"
    for _ in $(seq 20); do [ -s "$work/status" ] && break; sleep 0.1; done
    ended_with "stalled FIFO" 143
    given_back "stalled FIFO"
    grep -qxF "vorn: incomplete printout written to $work/lpt.fifo" "$work/stderr" ||
      fail "stalled FIFO: '$(cat "$work/stderr")'"
  else
    fail "stalled FIFO: vorn was not running: $(cat "$work/stderr")"
  fi
  kill "$reader" 2> /dev/null
  wait "$reader" 2> /dev/null

  # --- 4. The raw printout's folder removed during the walk: error 160, no claim.

  mkdir "$work/out"
  in_tmux "'$vorn' --drive C='$work/fix' --keys 'x{End}' --printer out/walk.prn"
  if past_the_root; then
    rm -rf "$work/out"
    keys_until_the_end
    ended_with "folder removed" 160
    grep -qxF "Runtime error 160 at close of LPT1 (out/walk.prn): the printout file was removed or moved." \
      "$work/stderr" || fail "folder removed: '$(cat "$work/stderr")'"
    grep -q "printout written" "$work/stderr" && fail "folder removed: a printout is claimed"
  fi

  # --- 5. A rendered printout's folder moved during the walk: no temporary file

  # is left in it; killed outright, nothing at all.
  mkdir "$work/out"
  in_tmux "'$vorn' --drive C='$work/fix' --keys 'x{End}' --printer out/walk.pdf"
  if past_the_root; then
    mv "$work/out" "$work/moved"
    keys_until_the_end
    ended_with "folder moved" 160
    ls -A "$work/moved" | grep -q '^\.' && fail "folder moved: a temporary file was left: $(ls -A "$work/moved")"
  fi
  mkdir "$work/out"
  in_tmux "'$vorn' --drive C='$work/fix' --keys 'x{End}' --printer out/killed.pdf"
  if past_the_root; then
    kill -KILL "$(vorn_in_pane)"
    # The device completes the pages printed so far and puts them in place.
    for _ in $(seq 100); do [ -e "$work/out/killed.pdf" ] && break; sleep 0.05; done
    [ "$(ls -A "$work/out")" = killed.pdf ] || fail "SIGKILL: left '$(ls -A "$work/out")'"
    pdfinfo "$work/out/killed.pdf" > /dev/null 2>&1 || fail "SIGKILL: no whole PDF of the pages printed"
  fi
  tm kill-server 2> /dev/null
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "printer faults: all checks passed"
