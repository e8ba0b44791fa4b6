# The report as a login script sees it: exact standard output bytes and exit statuses for a
# run with no other login, a two-login report with descriptions, the same through a pipe and
# into a file, the count as exit status, and the help screen.
source "$(dirname "$0")/lib.sh"
office=$(copy_site office)

# Logged in as ANN, who has no other login: nothing is written.
sed -i 's/^connection = 5$/connection = 20/' "$office/site.toml"
run --site "$office/site.toml"
expect_status 0 "no other login"
expect_out "" "no other login"
expect_no_err "no other login"

run --site "$office/site.toml" VERBOSE PAUSE
expect_status 0 "no other login, verbose"
expect_out $'No duplicate logins for you were found.\r\nPress any key to continue . . .\r\n' \
  "no other login, verbose"
sed -i 's/^connection = 20$/connection = 5/' "$office/site.toml"

# JOE at 5, also at 17 (yesterday, not described) and 12 (today, described): oldest first.
report=$'Joe, you are logged on at 2 other stations:\r\n\r\n'
report+=$'  1  Netwk: 00000002h   Node: 00001B654321h\r\n'
report+=$'     Login time: Yesterday at 11:59 pm\r\n\r\n'
report+=$'  2 Front desk, ground floor\r\n'
report+=$'     Login time: Today at 8:01 am\r\n\r\n'
report+=$'Please remember to log off the other stations before leaving.\r\n'
report+=$'Press any key to continue . . .\r\n'
run --site "$office/site.toml" '-FF:\ZUZUZERE\LA.DAT' NAG PAUSE 10
expect_status 1 "two other logins"
expect_out "$report" "two other logins"
expect_no_err "two other logins"

# The same words in one host word, and the site file from the environment.
KELVORAN_SITE="$office/site.toml" run '-ff:\zuzuzere\la.dat  nag' 'pause 10'
expect_status 1 "words split again, site from KELVORAN_SITE"
expect_out "$report" "words split again, site from KELVORAN_SITE"

# Through a pipe and into a file: the same bytes.
setsid -w timeout 60 "$KELVORAN" --site "$office/site.toml" '-FF:\ZUZUZERE\LA.DAT' NAG PAUSE 10 \
  </dev/null 2>/dev/null | cat >"$WORK/piped"
[ "${PIPESTATUS[0]}" -eq 1 ] || fail "pipe: exit status ${PIPESTATUS[0]}, expected 1"
expect_file_bytes "$WORK/piped" "$report" "output through a pipe"
setsid -w timeout 60 "$KELVORAN" --site "$office/site.toml" '-FF:\ZUZUZERE\LA.DAT' NAG PAUSE 10 \
  </dev/null >"$WORK/file" 2>/dev/null
status=$?
expect_status 1 "output to a file"
expect_file_bytes "$WORK/file" "$report" "output to a file"

# VERBOSE shows the address and the description; Q makes the count the exit status.
verbose=$'Joe, you are logged on at 2 other stations:\r\n\r\n'
verbose+=$'  1  Netwk: 00000002h   Node: 00001B654321h\r\n'
verbose+=$'     Login time: Yesterday at 11:59 pm\r\n\r\n'
verbose+=$'  2  Netwk: 00000001h   Node: 00001B123456h Front desk, ground floor\r\n'
verbose+=$'     Login time: Today at 8:01 am\r\n\r\n'
run --site "$office/site.toml" '-FF:\ZUZUZERE\LA.DAT' V Q
expect_status 2 "verbose with the count"
expect_out "$verbose" "verbose with the count"

# After "--" a word that looks like a host option is the program's; a word the program does
# not know is ignored.
run --site "$office/site.toml" -- --nag
expect_status 1 "--nag after --"
expect_out $'Joe, you are logged on at 2 other stations:\r\n\r\n  1  Netwk: 00000002h   Node: 00001B654321h\r\n     Login time: Yesterday at 11:59 pm\r\n\r\n  2  Netwk: 00000001h   Node: 00001B123456h\r\n     Login time: Today at 8:01 am\r\n\r\n' \
  "--nag after --"

# The program's help screen, also without a site file (no shell).
help="KELVORAN  $KELVORAN_VERSION   Mar 22, 1993 version.    Requires Novell Netware."$'\r\n'
help+=$'Written by the KELVORAN developers for NetWare login scripts.\r\n'
help+=$'\r\n'
help+=$'This program tells you if you\'re logged on at any other stations.  It exits\r\n'
help+=$'with the DOS errorlevel set to 1 if you are logged in on at least one other\r\n'
help+=$'station.\r\n'
help+=$'\r\n'
help+=$'It can read a LAN Assist LA.DAT file, which contains a plain description of\r\n'
help+=$'each workstation. To use this feature, start this program with the command\r\n'
help+=$'line parameter -Fdrive:directory\\filename.  The command line parameter CLEAR\r\n'
help+=$'clears the screen (if dupe logins are found). VERBOSE displays a message even\r\n'
help+=$'if no duplicate logins are found. PAUSE waits for a keystroke after display.\r\n'
help+=$'PAUSE 10 waits for either a keystroke or 10 seconds.  NAG displays a message\r\n'
help+=$'after listing stations.\r\n'
help+=$'\r\n'
help+=$'Example : KELVORAN -FF:\\ZUZUZERE\\LA.DAT CLEAR PAUSE 10 NAG\r\n'
help+=$'\r\n\r\n\r\n\r\n'
help+=$'Questions and reports go to the KELVORAN developers;\r\n'
help+=$'please give the command line you used and the exit status you saw.\r\n'
help+=$'KELVORAN may be copied and used freely on your network.\r\n'
run H
expect_status 0 "help screen"
expect_out "$help" "help screen"
expect_no_err "help screen"
run --site "$office/site.toml" Q '-FX*.DAT' '/?'
expect_status 0 "help screen after other words"
expect_out "$help" "help screen after other words"

finish
