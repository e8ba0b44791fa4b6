# A page break waits for a key without time limit: with seven other logins the listing stops
# after the seventh block, shows the prompt, and goes on only when a key is pressed.
source "$(dirname "$0")/lib.sh"
site=$(make_site 7)

start --site "$site"
wait_until 20 output_has "Press any key to continue . . ." || fail "no page-break prompt"
expect_waiting "page break"
keys x
expect_end 20 1 "page break"
output_has $'Press any key to continue . . .\r\n' || fail "no line end after the prompt"
prompts_are 1 || fail "expected one prompt, got $(prompt_count)"

finish
