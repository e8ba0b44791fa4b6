# CLEAR clears the terminal's screen and adds nothing to standard output when it is
# redirected; the terminal's settings are as before.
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

finish
