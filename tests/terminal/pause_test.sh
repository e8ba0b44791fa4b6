# PAUSE 2 ends by itself when no key is pressed: the prompt shows first, then the run ends
# (well within the deadline) with its line end written.
source "$(dirname "$0")/lib.sh"
site=$(make_site 0)

start --site "$site" VERBOSE PAUSE 2
wait_until 20 output_has "Press any key to continue . . ." || fail "no prompt"
expect_end 15 0 "PAUSE 2 without a key"
expect_output $'No duplicate logins for you were found.\r\nPress any key to continue . . .\r\n' \
  "PAUSE 2 without a key"

finish
