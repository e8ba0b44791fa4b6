# SIGTERM and SIGHUP during a wait end the run with status 255 and leave the terminal's
# settings as they were before the run.
source "$(dirname "$0")/lib.sh"
site=$(make_site 0)

for signal in TERM HUP; do
  start --site "$site" VERBOSE PAUSE
  wait_until 20 output_has "Press any key to continue . . ." || fail "SIG$signal: no prompt"
  kill -s "$signal" "$(cat "$WORK/pid")"
  expect_end 20 255 "SIG$signal at a wait"
done

finish
