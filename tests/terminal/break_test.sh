# Ctrl-C is the break key: pressed at a wait it shows ^C and a line end on the terminal and
# ends the run with status 255 (the wait's line end is not written). Pressed at another
# moment (here while a station file held by a writer is retried) it ends the run the same
# way. The terminal's settings are as before either way.
source "$(dirname "$0")/lib.sh"
site=$(make_site 0)

BEFORE_TEXT="before the break"
start --site "$site" VERBOSE PAUSE
wait_until 20 output_has "Press any key to continue . . ." || fail "no prompt"
keys C-c
expect_end 20 255 "Ctrl-C at a wait"
expect_output $'No duplicate logins for you were found.\r\nPress any key to continue . . .' \
  "Ctrl-C at a wait"
screen | grep -qx '\^C' || fail "Ctrl-C at a wait: no ^C line on the screen"

# Outside a wait: the run is busy retrying a station file that a writer holds.
site=$(make_site 1)
hold_station_file
start --site "$site" '-FC:\LA.DAT'
wait_until 20 output_has "other station:" || fail "no heading before the break"
keys C-c
expect_end 20 255 "Ctrl-C outside a wait"
[ "$(screen | grep -o '\^C' | wc -l)" -eq 1 ] || fail "Ctrl-C outside a wait: expected one ^C on the screen"
release_station_file

finish
