# Signals and the terminal, on a real pseudo-terminal in a tmux pane. SIGTERM, SIGHUP, SIGQUIT,
# SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR, SIGIO, SIGSTKFLT and
# the real-time signals during a keystroke wait end the run with status 255 and put the
# terminal's settings back as they were before the run (the wait had changed them); the signals
# that dump core put them back too and end the run by the signal; SIGINT, at a wait or at any
# other moment, gives the break behaviour: ^C and a line end on the terminal, status 255. A wait
# blocks in a poll, as /proc tells, and when its pane is killed the process is gone within a
# few seconds. The same holds when the run ignores SIGHUP (as under nohup): the wait then finds
# the terminal gone and ends by itself.
source "$(dirname "$0")/lib.sh"
site=$(make_site 0)

pane_tty() { tmux -L "$SOCKET" display -p '#{pane_tty}'; }
run_pid() { cat "$WORK/pid"; }
# The terminal's settings now differ from those before the run: the wait has switched modes.
in_wait_mode() { [ "$(stty -g -F "$(pane_tty)" 2>/dev/null)" != "$(cat "$WORK/before")" ]; }
# The process exists and is not a zombie waiting to be reaped.
alive() {
  local state
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
gone() { ! alive "$1"; }

expected_at_wait=$'No duplicate logins for you were found.\r\nPress any key to continue . . .'

# --- Every ending signal during a wait ---------------------------------------------------------
for signal in TERM HUP INT QUIT USR1 USR2 ALRM VTALRM PROF XCPU XFSZ PWR IO STKFLT RTMIN RTMAX; do
  start --site "$site" VERBOSE PAUSE
  wait_until 20 output_has "Press any key to continue . . ." || fail "SIG$signal: no prompt"
  wait_until 10 in_wait_mode || fail "SIG$signal: the wait left the terminal's settings alone"
  kill -s "$signal" "$(run_pid)"
  expect_end 20 255 "SIG$signal at a wait"
  expect_output "$expected_at_wait" "SIG$signal at a wait"
  if [ "$signal" = INT ]; then
    screen | grep -qx '\^C' || fail "SIGINT at a wait: no ^C line on the terminal"
  else
    screen | grep -q '\^C' && fail "SIG$signal at a wait: ^C shown on the terminal"
  fi
done

# --- A signal that dumps core, during a wait --------------------------------------------------
# The terminal is put back, then the signal ends the run as it would have: the shell sees the
# signal's own status. (SIGSEGV, SIGBUS and SIGFPE are left out: a sanitizer build keeps its own
# report of those.)
for signal in ABRT ILL SYS TRAP; do
  start --site "$site" VERBOSE PAUSE
  wait_until 20 output_has "Press any key to continue . . ." || fail "SIG$signal: no prompt"
  wait_until 10 in_wait_mode || fail "SIG$signal: the wait left the terminal's settings alone"
  kill -s "$signal" "$(run_pid)"
  expect_end 20 $((128 + $(kill -l "$signal"))) "SIG$signal at a wait"
done

# --- SIGINT outside a wait: the run is retrying a station file that a writer holds -----------
if [ -n "$HOLD_LOCK" ]; then
  site1=$(make_site 1)
  hold_station_file
  start --site "$site1" '-FC:\LA.DAT'
  wait_until 20 output_has "other station:" || fail "SIGINT outside a wait: no heading"
  kill -s INT "$(run_pid)"
  expect_end 20 255 "SIGINT outside a wait"
  [ "$(screen | grep -c '\^C')" -eq 1 ] || fail "SIGINT outside a wait: expected one ^C line"
  release_station_file
  site=$(make_site 0)  # the same file again, back to no other login
fi

# --- The pane is killed during a wait ----------------------------------------------------------
# The run blocks in its wait (no spinning: it sleeps in a poll), the pane is killed, and the
# process is gone within a few seconds.
pane_killed() {  # WHAT
  local pid
  wait_until 20 output_has "Press any key to continue . . ." || fail "$1: no prompt"
  pid=$(run_pid)
  wait_until 20 blocked_in_poll || fail "$1: the run does not block in its wait"
  tmux -L "$SOCKET" kill-pane -t 0 2>/dev/null || tmux -L "$SOCKET" kill-server
  wait_until 10 gone "$pid" || fail "$1: the process is still there 10 s after its pane was killed"
}

for words in "VERBOSE PAUSE" "VERBOSE PAUSE 30"; do
  # shellcheck disable=SC2086
  start --site "$site" $words
  pane_killed "pane killed at a wait ($words)"
done

# With SIGHUP ignored the run outlives its pane: the wait sees the terminal gone and ends by
# itself, writing its line end, and the run ends as after any wait.
{
  echo "trap '' HUP"
  printf 'cd %q\n' "$WORK"
  printf '(echo $BASHPID >pid; exec %q --site %q VERBOSE PAUSE >out 2>err)\n' "$KELVORAN" "$site"
  echo 'echo $? >status'
} >"$WORK/hup_ignored.sh"
rm -f "$WORK/out" "$WORK/status" "$WORK/pid"
tmux_new new-session -d -x 100 -y 30 "bash $WORK/hup_ignored.sh" ||
  fail "tmux could not start a session"
pane_killed "pane killed at a wait, SIGHUP ignored"
wait_until 10 ended || fail "SIGHUP ignored: no exit status"
if ended; then
  [ "$(cat "$WORK/status")" -eq 0 ] ||
    fail "SIGHUP ignored: exit status $(cat "$WORK/status"), expected 0"
fi
expect_output "$expected_at_wait"$'\r\n' "SIGHUP ignored"

finish
