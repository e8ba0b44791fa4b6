# Runs that end with status 255 and one line: nobody logged on (logged out, no shell, no site
# file at all) and a wildcard in the station file's name, which is refused before the test
# whether anybody is logged on.
source "$(dirname "$0")/lib.sh"
office=$(copy_site office)
nobody=$'Nobody at this station is logged on to a fileserver.\r\n'
wildcard=$'Wildcard characters in filename are not allowed.\r\n'

sed -i 's/^state = "logged-in"$/state = "logged-out"/' "$office/site.toml"
run --site "$office/site.toml" NAG
expect_status 255 "logged out"
expect_out "$nobody" "logged out"
expect_no_err "logged out"

run --site "$office/site.toml" '-FF:\ZUZUZERE\LA*.DAT'
expect_status 255 "wildcard, logged out"
expect_out "$wildcard" "wildcard, logged out"

sed -i 's/^state = "logged-out"$/state = "no-shell"/' "$office/site.toml"
run --site "$office/site.toml" V
expect_status 255 "no shell"
expect_out "$nobody" "no shell"

# A site file without a [workstation] table loads no shell either.
sed -i '/^\[workstation\]$/,/^connection = 5$/d' "$office/site.toml"
run --site "$office/site.toml"
expect_status 255 "no workstation table"
expect_out "$nobody" "no workstation table"

# No site file at all: the host's sessions are the server, and a run with no controlling
# terminal has none of its own, which standard error says.
run PAUSE 10
expect_status 255 "no site file"
expect_out "$nobody" "no site file"
expect_err_line "kelvoran: no controlling terminal, so no session can be this workstation's" \
  "no site file"

sed -i 's/^state = "no-shell"$/state = "logged-in"/' "$office/site.toml"
office=$(copy_site office)
for name in '-FF:\ZUZUZERE\LA?.DAT' '-F*' '-FF*:\LA.DAT' '-FC:\DIR*\LA.DAT'; do
  run --site "$office/site.toml" NAG "$name"
  expect_status 255 "wildcard $name"
  expect_out "$wildcard" "wildcard $name"
done

finish
