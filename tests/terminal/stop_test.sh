# A stop at a keystroke wait, under a job control shell that keeps no terminal settings of its
# own per job (dash): SIGTSTP sent to the waiting run puts the terminal's settings back before
# the run stops, so the shell's prompt works as usual; `fg` brings the run back, the wait takes
# up its settings again, and one key press (no Enter) ends it. Afterwards the terminal's
# settings are as they were before the run.
source "$(dirname "$0")/lib.sh"
if ! command -v dash >/dev/null 2>&1; then
  echo "dash is not installed: stop test skipped"
  exit 77
fi
site=$(make_site 0)

pane_tty() { tmux -L "$SOCKET" display -p '#{pane_tty}'; }
pane_settings() { stty -g -F "$(pane_tty)" 2>/dev/null; }
in_wait_mode() { [ "$(pane_settings)" != "$(cat "$WORK/before")" ]; }
stopped() { [ "$(run_state)" = T ]; }
gone() { local state; state=$(run_state); [ -z "$state" ] || [ "$state" = Z ]; }
# Types a command line at the shell.
type_line() { keys -l "$1"; keys Enter; }

rm -f "$WORK/out" "$WORK/status" "$WORK/before" "$WORK/after" "$WORK/pid"
tmux_new new-session -d -x 100 -y 30 -c "$WORK" \
  "env -i PATH=$PATH HOME=$WORK PS1='$ ' dash -i" || fail "tmux could not start a session"
wait_until 10 screen_has '$' || fail "no shell prompt"
type_line 'stty -g >before'
wait_until 10 test -s "$WORK/before" || fail "no terminal settings before the run"
# The run is the job: sh writes its own process id and becomes kelvoran.
type_line "sh -c 'echo \$\$ >pid; exec \"\$0\" \"\$@\"' $(printf '%q' "$KELVORAN") --site $(printf '%q' "$site") VERBOSE PAUSE >out 2>err"
wait_until 20 output_has "Press any key to continue . . ." || fail "no prompt"
wait_until 10 in_wait_mode || fail "the wait left the terminal's settings alone"

kill -s TSTP "$(cat "$WORK/pid")"
wait_until 10 stopped || fail "SIGTSTP did not stop the run"
[ "$(pane_settings)" = "$(cat "$WORK/before")" ] ||
  fail "stopped at a wait: the terminal keeps the wait's settings: $(pane_settings)"

type_line fg
wait_until 10 in_wait_mode || fail "after fg: the wait did not take up its settings again"
stopped && fail "after fg: the run is still stopped"
keys x
wait_until 10 gone || fail "after fg: one key press did not end the wait"
type_line 'echo $? >status.new; stty -g >after; mv status.new status'
if wait_until 10 ended; then
  [ "$(cat "$WORK/status")" -eq 0 ] || fail "exit status $(cat "$WORK/status"), expected 0"
  cmp -s "$WORK/before" "$WORK/after" ||
    fail "terminal settings changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"
else
  fail "no exit status from the shell"
fi
expect_output $'No duplicate logins for you were found.\r\nPress any key to continue . . .\r\n' \
  "stopped and brought back"

# A timed wait makes no passes while it is stopped: PAUSE 4, stopped for longer than that, blocks
# in its wait again after fg (a wait that had counted the time stopped would end at once), and
# then ends by itself.
rm -f "$WORK/out" "$WORK/status" "$WORK/pid"
type_line "sh -c 'echo \$\$ >pid; exec \"\$0\" \"\$@\"' $(printf '%q' "$KELVORAN") --site $(printf '%q' "$site") VERBOSE PAUSE 4 >out 2>err"
wait_until 20 output_has "Press any key to continue . . ." || fail "PAUSE 4: no prompt"
kill -s TSTP "$(cat "$WORK/pid")"
wait_until 10 stopped || fail "PAUSE 4: SIGTSTP did not stop the run"
# Stopped for more than the wait's whole time: more than 4 s on the clock.
stopped_at=$SECONDS
stopped_long() { [ $((SECONDS - stopped_at)) -gt 4 ]; }
wait_until 20 stopped_long
stopped || fail "PAUSE 4: the run went on while stopped"
type_line fg
wait_until 10 in_wait_mode || fail "PAUSE 4, after fg: the wait did not take up its settings again"
wait_until 10 blocked_in_poll || fail "PAUSE 4: the time stopped counted as the wait's"
wait_until 15 gone || fail "PAUSE 4, after fg: the wait did not end by itself"
type_line 'echo $? >status.new; mv status.new status'
if wait_until 10 ended; then
  [ "$(cat "$WORK/status")" -eq 0 ] || fail "PAUSE 4: exit status $(cat "$WORK/status"), expected 0"
else
  fail "PAUSE 4: no exit status from the shell"
fi
expect_output $'No duplicate logins for you were found.\r\nPress any key to continue . . .\r\n' \
  "PAUSE 4 stopped and brought back"

finish
