# CLEAR clears the terminal's screen and adds nothing to standard output when it is
# redirected; the terminal's settings are as before. The JSON report never clears it.
source "$(dirname "$0")/lib.sh"
site=$(make_site 0)

BEFORE_TEXT="TEXT-BEFORE-THE-CLEAR"
start --site "$site" CLEAR VERBOSE
expect_end 20 0 "CLEAR"
expect_output $'No duplicate logins for you were found.\r\n' "CLEAR"
wait_until 5 bash -c "! tmux -L $SOCKET capture-pane -p | grep -q TEXT-BEFORE-THE-CLEAR" ||
  fail "CLEAR: the screen was not cleared"

# Without CLEAR the screen keeps what it showed.
start --site "$site" VERBOSE
expect_end 20 0 "no CLEAR"
screen_has "TEXT-BEFORE-THE-CLEAR" || fail "no CLEAR: the screen was cleared"

# The JSON report neither clears the screen nor waits for a key on the terminal: not for CLEAR,
# PAUSE, the page break after the seventh of eight other stations, or a station file that is
# not found.
site=$(make_site 8)
BEFORE_TEXT="TEXT-BEFORE-THE-JSON"
start --output=json --site "$site" CLEAR PAUSE NAG -FNOSUCH.DAT
expect_end 5 1 "JSON"
screen_has "TEXT-BEFORE-THE-JSON" || fail "JSON: the screen was cleared"
[ "$(wc -l <"$WORK/out")" -eq 1 ] && grep -q '"station_file":{"name":"NOSUCH.DAT","found":false}' \
  "$WORK/out" && grep -q '"count":8}$' "$WORK/out" || fail "JSON: the report is $(cat "$WORK/out")"

finish
