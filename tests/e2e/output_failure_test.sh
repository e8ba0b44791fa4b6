# Failed writes to standard output: a full device, a pipe whose reader has gone (no death by
# SIGPIPE), and a closed standard output. Each ends the run with its I/O error number and one
# line on standard error.
source "$(dirname "$0")/lib.sh"
office=$(copy_site office)
site="$office/site.toml"

setsid -w timeout 60 "$KELVORAN" --site "$site" NAG </dev/null >/dev/full 2>"$WORK/err"
status=$?
expect_status 101 "full device"
expect_err_line "kelvoran: write error on standard output: No space left on device" "full device"

setsid -w timeout 60 "$KELVORAN" H </dev/null >/dev/full 2>"$WORK/err"
status=$?
expect_status 101 "help screen to a full device"
expect_err_line "No space left on device" "help screen to a full device"

setsid -w timeout 60 "$KELVORAN" --help </dev/null >/dev/full 2>"$WORK/err"
status=$?
expect_status 101 "host usage to a full device"
expect_err_line "No space left on device" "host usage to a full device"

# The station file is held by a writer, so every station takes over three seconds: the reader
# of the pipe has long gone when the lines after the heading are written.
[ -x "$HOLD_LOCK" ] || fail "no lock helper given"
"$HOLD_LOCK" "$office/f/zuzuzere/la.dat" setsid -w timeout 60 "$KELVORAN" --site "$site" \
  '-FF:\ZUZUZERE\LA.DAT' NAG </dev/null 2>"$WORK/err" | head -c 10 >"$WORK/head"
status=${PIPESTATUS[0]}
expect_status 101 "closed pipe"
expect_err_line "kelvoran: write error on standard output: Broken pipe" "closed pipe"
expect_file_bytes "$WORK/head" "Joe, you a" "closed pipe (what the reader got)"

setsid -w timeout 60 "$KELVORAN" --site "$site" NAG </dev/null >&- 2>"$WORK/err"
status=$?
expect_status 6 "closed standard output"
expect_err_line "kelvoran: write error on standard output: Bad file descriptor" \
  "closed standard output"

# Nothing to write, nothing fails.
sed -i 's/^connection = 5$/connection = 20/' "$site"
setsid -w timeout 60 "$KELVORAN" --site "$site" </dev/null >/dev/full 2>"$WORK/err"
status=$?
expect_status 0 "nothing written to a full device"
expect_no_err "nothing written to a full device"

finish
