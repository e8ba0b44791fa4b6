# The host's own options: --help and --version on standard output with status 0, host options
# anywhere before "--", one line for a word that is not one, and a hint for a host option typed
# with one dash, which the run then reads as the program's word it is.
source "$(dirname "$0")/lib.sh"

run --help
expect_status 0 "--help"
expect_no_err "--help"
for needed in "--site FILE" "--site=FILE" "--version" "KELVORAN_SITE" "kelvoran H" "man kelvoran"; do
  grep -qF -- "$needed" "$WORK/out" || fail "--help does not mention $needed"
done
grep -q $'\r' "$WORK/out" && fail "--help: host texts end lines with a line feed only"

run --version
expect_status 0 "--version"
expect_out "kelvoran $KELVORAN_VERSION"$'\n' "--version"

run --site /nonexistent.toml --version
expect_status 0 "--version after --site"
expect_out "kelvoran $KELVORAN_VERSION"$'\n' "--version after --site"

# After --, --help is a program word, which the program ignores (and nobody is logged on).
run -- --help
expect_status 255 "-- --help"
expect_out $'Nobody at this station is logged on to a fileserver.\r\n' "-- --help"

run NAG --bogus
expect_status 255 "an unknown option"
expect_out "" "an unknown option"
grep -qF "'--bogus'" "$WORK/err" || fail "the unknown option is not named"
grep -qF "kelvoran H" "$WORK/err" || fail "the unknown option's line does not point to kelvoran H"
[ "$(wc -l < "$WORK/err")" -eq 1 ] || fail "an unknown option gives more than one line"

# A site file named after a program word is still read.
run NAG --site /nonexistent.toml
expect_status 255 "--site after a word"
grep -qF "/nonexistent.toml" "$WORK/err" || fail "--site after a program word is ignored"

# One dash: one hint on standard error for each such word, and the run goes on as the words
# say. -site reads no site file (the host's sessions, and nobody is logged on without a
# terminal), -check is CLEAR (no terminal to clear), -version is VERBOSE, -help the help screen.
office=$(copy_site office)
tail=' (it knows its words by their first letter); host options begin with "--", as in '
hint() {  # WORD READING OPTION
  echo "kelvoran: \"$1\" is read as the program's word $2$tail$3"
}
ignored=", which is none of its options and is ignored"

run -site "$office/site.toml"
expect_status 255 "-site FILE"
expect_out $'Nobody at this station is logged on to a fileserver.\r\n' "-site FILE"
[ "$(head -1 "$WORK/err")" = "$(hint -site "S$ignored" --site)" ] ||
  fail "-site FILE: standard error: $(cat "$WORK/err")"

run --site "$office/site.toml" -check -version=2 -output=json
expect_status 1 "-check -version=2 -output=json"
grep -q '^Joe, you are logged on at 2 other stations:' "$WORK/out" ||
  fail "-check -version=2 -output=json: not the DOS report: $(cat "$WORK/out")"
expect_file_bytes "$WORK/err" "$(hint -check "C, that is CLEAR" --check)
$(hint -version=2 "V, that is VERBOSE" --version)
$(hint -output=json "O$ignored" --output=json)
" "-check -version=2 -output=json (standard error)"

run --site "$office/site.toml" -help
expect_status 0 "-help"
grep -qF "KELVORAN  $KELVORAN_VERSION " "$WORK/out" || fail "-help: not the help screen"
expect_file_bytes "$WORK/err" "$(hint -help "H, that is its help screen" --help)
" "-help (standard error)"

# After "--" the words are the program's on purpose: no hint.
run --site "$office/site.toml" -- -check -json
expect_status 1 "-- -check -json"
expect_no_err "-- -check -json"

finish
