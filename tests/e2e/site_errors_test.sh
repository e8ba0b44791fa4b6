# Faults of the site file end the run before the program starts: one line on standard error
# naming the file (and the line where the toolkit gives it), nothing on standard output,
# status 255. The same for the host options that cannot be used.
source "$(dirname "$0")/lib.sh"
office=$(copy_site office)
site="$office/site.toml"
cp "$site" "$WORK/good.toml"

expect_site_fault() {  # TEXT-IN-LINE WHAT
  run --site "$site" NAG
  expect_status 255 "$2"
  expect_out "" "$2"
  expect_err_line "$site" "$2"
  expect_err_line "$1" "$2"
  grep -q '^kelvoran: ' "$WORK/err" || fail "$2: the line does not start with the program's name"
  cp "$WORK/good.toml" "$site"
}

# Bad TOML on line 3.
sed -i '3s/.*/version = "6.22/' "$site"
expect_site_fault "$site:3:" "bad TOML"

sed -i 's/^\[server\]$/[server]\ncolour = "blue"/' "$site"
expect_site_fault "colour" "unknown key"

sed -i 's/^number = 17$/number = 256/' "$site"
expect_site_fault "256" "connection number out of range"

sed -i 's/^clock = .*/clock = 2080-01-01T00:00:00/' "$site"
expect_site_fault "2080" "clock out of range"

sed -i 's/^F = "f"$/F = "no-such-folder"/' "$site"
expect_site_fault "no-such-folder" "missing drive folder"

run --site "$WORK/missing.toml" NAG
expect_status 255 "site file that does not exist"
expect_out "" "site file that does not exist"
expect_err_line "$WORK/missing.toml" "site file that does not exist"

KELVORAN_SITE="$WORK/missing.toml" run NAG
expect_status 255 "KELVORAN_SITE naming a missing file"
expect_err_line "$WORK/missing.toml" "KELVORAN_SITE naming a missing file"

# --site wins over KELVORAN_SITE; an empty KELVORAN_SITE names no file.
KELVORAN_SITE="$WORK/missing.toml" run --site "$site" Q
expect_status 2 "--site wins over KELVORAN_SITE"
KELVORAN_SITE="" run Q
expect_status 255 "empty KELVORAN_SITE: no site file, so the host's sessions"
expect_out $'Nobody at this station is logged on to a fileserver.\r\n' "empty KELVORAN_SITE"
expect_err_line "kelvoran: no controlling terminal, so no session" "empty KELVORAN_SITE"

for words in "--site" "--site=" "--site ''"; do
  eval "run $words"
  expect_status 255 "$words"
  expect_out "" "$words"
  expect_err_line "kelvoran: --site needs a file name" "$words"
done

finish
