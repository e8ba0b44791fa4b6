# PAUSE 2 ends by itself when no key is pressed: the prompt shows first, then the run ends
# (well within the deadline) with its line end written. A key ends a timed wait at once.
source "$(dirname "$0")/lib.sh"
site=$(make_site 0)

start --site "$site" VERBOSE PAUSE 2
wait_until 20 output_has "Press any key to continue . . ." || fail "no prompt"
expect_end 15 0 "PAUSE 2 without a key"
expect_output $'No duplicate logins for you were found.\r\nPress any key to continue . . .\r\n' \
  "PAUSE 2 without a key"

# A key ends a timed wait when it comes, long before its limit, and is taken.
start --site "$site" VERBOSE PAUSE 600
wait_until 20 output_has "Press any key to continue . . ." || fail "PAUSE 600: no prompt"
wait_until 20 blocked_in_poll || fail "PAUSE 600: the run does not block in its wait"
keys x
expect_end 15 0 "PAUSE 600 and a key"
expect_output $'No duplicate logins for you were found.\r\nPress any key to continue . . .\r\n' \
  "PAUSE 600 and a key"

finish
