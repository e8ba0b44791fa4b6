# The host's own options: --help and --version on standard output with status 0, host options
# anywhere before "--", and one line for a word that is not one.
source "$(dirname "$0")/lib.sh"

run --help
expect_status 0 "--help"
expect_no_err "--help"
for needed in "--site FILE" "--site=FILE" "--version" "KELVORAN_SITE" "kelvoran H"; do
  grep -qF -- "$needed" "$WORK/out" || fail "--help does not mention $needed"
done
grep -q $'\r' "$WORK/out" && fail "--help: host texts end lines with a line feed only"

run --version
expect_status 0 "--version"
expect_out $'kelvoran 1.1\n' "--version"

run --site /nonexistent.toml --version
expect_status 0 "--version after --site"
expect_out $'kelvoran 1.1\n' "--version after --site"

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

finish
