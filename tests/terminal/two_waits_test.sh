# A cursor key sends two codes: the first wait takes the 0, and the second wait, which finds
# the held scan code, ends at once. Here the two waits are the PAUSE after the no-duplicates
# message and the wait after the missing-file notice, both without time limit.
source "$(dirname "$0")/lib.sh"
site=$(make_site 0)

start --site "$site" VERBOSE PAUSE -FNOFILE.DAT
wait_until 20 output_has "Press any key to continue . . ." || fail "no first prompt"
expect_waiting "first wait"
keys Up
expect_end 20 0 "cursor key at the first of two waits"
expected=$'No duplicate logins for you were found.\r\nPress any key to continue . . .\r\n'
expected+=$'[Tell your LAN supervisor that you can\'t find\r\n'
expected+=$'station description file NOFILE.DAT.]\r\nPress any key to continue . . .\r\n'
expect_output "$expected" "cursor key at the first of two waits"

# A key with one code ends only the first wait.
start --site "$site" VERBOSE PAUSE -FNOFILE.DAT
wait_until 20 output_has "Press any key to continue . . ." || fail "no first prompt (one code)"
keys a
wait_until 20 prompts_are 2 || fail "no second prompt after a one-code key"
expect_waiting "second wait after a one-code key"
keys Enter
expect_end 20 0 "one-code keys at two waits"
expect_output "$expected" "one-code keys at two waits"

finish
