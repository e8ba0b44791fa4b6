# Characters at the crossing between the DOS side and Linux, through pipes and files: the DOS
# stream unchanged by default, --output=text as exact UTF-8 with LF line ends (code page 437
# descriptions, a UTF-8 description, escape sequences drawn as glyphs), words and PATH in a
# UTF-8 locale naming a host folder "bäro", and the escapes of values quoted on standard error.
source "$(dirname "$0")/lib.sh"

# MÜLLER (code page 437 9Ah on the server) here at connection 5 and at three other stations;
# their descriptions, in f/bäro/la.dat, are code page 437 bytes, UTF-8 text and escape
# sequences. The DOS PATH names the folder as F:\BÄRO.
mkdir -p "$WORK/site/c" "$WORK/site/f/bäro"
{
  printf "[dos]\npath = 'C:\\\\DOS;F:\\\\BÄRO'\n\n[drives]\nC = \"c\"\nF = \"f\"\n\n"
  printf '[server]\nclock = 1993-03-22T10:15:00\n\n[workstation]\nconnection = 5\n\n'
  for n in 5 12 17 20; do
    printf '[[connection]]\nnumber = %d\nuser = "MÜLLER"\n' "$n"
    printf 'login = 1993-03-22T08:%02d:00\nnode = "0000000000%02d"\n\n' "$n" "$n"
  done
} >"$WORK/site/site.toml"
site="$WORK/site/site.toml"
printf '00000000  000000000012 B\x81ro M\x81nchen \x84\x94\x82 \xb3\xc4\r\n' >"$WORK/site/f/bäro/la.dat"
printf '00000000  000000000017 B\xc3\xbcro Z\xc3\xbcrich \xe2\x82\xac\r\n' >>"$WORK/site/f/bäro/la.dat"
printf '00000000  000000000020 \e]0;PWNED\a\e[2J\ec\e[6n\e[c\r\n' >>"$WORK/site/f/bäro/la.dat"

# --output=text: the drawing of each line, in UTF-8, with LF line ends.
text=$'Müller, you are logged on at 3 other stations:\n\n'
text+=$'  1 Büro München äöé │─\n     Login time: Today at 8:12 am\n\n'
text+=$'  2 Büro Zürich €\n     Login time: Today at 8:17 am\n\n'
text+=$'  3 ←]0;PWNED•←[2J←c←[6n←[c\n     Login time: Today at 8:20 am\n\n'
run --site "$site" --output=text '-Ff:\bäro\la.dat'
expect_status 1 "text"
expect_out "$text" "text"
expect_no_err "text"
run --output text --site "$site" '-FF:\BÄRO\LA.DAT'
expect_status 1 "text, mode as the next word, the name in capitals"
expect_out "$text" "text, mode as the next word, the name in capitals"
# Found along the DOS PATH (F:\BÄRO), into a file.
run --site "$site" --output=text -FLA.DAT
expect_status 1 "text, station file found along PATH"
expect_out "$text" "text, station file found along PATH"

# Text is UTF-8 whatever the locale.
LC_ALL=C run --site "$site" --output=text
expect_status 1 "text in the C locale"
head -n 1 "$WORK/out" >"$WORK/first"
expect_file_bytes "$WORK/first" $'Müller, you are logged on at 3 other stations:\n' "text in the C locale"

# The default: the DOS stream, byte for byte as the program makes it, escape bytes included.
dos=$'M\x81ller, you are logged on at 3 other stations:\r\n\r\n'
dos+=$'  1 B\x81ro M\x81nchen \x84\x94\x82 \xb3\xc4\r\n     Login time: Today at 8:12 am\r\n\r\n'
dos+=$'  2 B\xc3\xbcro Z\xc3\xbcrich \xe2\x82\xac\r\n     Login time: Today at 8:17 am\r\n\r\n'
dos+=$'  3 \e]0;PWNED\a\e[2J\ec\e[6n\e[c\r\n     Login time: Today at 8:20 am\r\n\r\n'
run --site "$site" '-Ff:\bäro\la.dat'
expect_status 1 "DOS stream"
expect_out "$dos" "DOS stream"
run --site "$site" --output=dos '-Ff:\bäro\la.dat'
expect_status 1 "DOS stream asked for"
expect_out "$dos" "DOS stream asked for"

# In the C locale the words are bytes, as they always were: the UTF-8 "ä" is no DOS "ä".
LC_ALL=C run --site "$site" '-Ff:\bäro\la.dat'
expect_status 1 "C locale"
grep -qF "can't find" "$WORK/out" || fail "C locale: the UTF-8 name was found"

# Values quoted on standard error show their control characters as escapes, cut at 80.
no_controls_on_err() {  # WHAT
  grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$WORK/err" && fail "$1: a control character on standard error"
  return 0
}
printf '[dos]\nversion = "\\u001B]0;PWNED\\u0007%s"\n' "$(printf 'x%.0s' {1..100})" \
  >"$WORK/bad.toml"
run --site "$WORK/bad.toml"
expect_status 255 "site-file fault"
expect_out "" "site-file fault"
expect_err_line "(found \"\\x1B]0;PWNED\\x07$(printf 'x%.0s' {1..70})...\")" "site-file fault"
no_controls_on_err "site-file fault"
run $'--\e[2J\e]0;X\a'
expect_status 255 "unknown option"
expect_err_line "unknown option '--\\x1B[2J\\x1B]0;X\\x07'" "unknown option"
no_controls_on_err "unknown option"
run --output=xml
expect_status 255 "unknown output mode"
expect_out "" "unknown output mode"
expect_err_line "unknown output mode 'xml'" "unknown output mode"

# Outside a UTF-8 locale every byte beyond ASCII is an escape: a terminal there may take the 9Bh
# inside the UTF-8 form of '╛' for a C1 control (CSI). So it is on the check's lines too.
printf '[dos]\nversion = "\u255B2J MÜLLER"\n' >"$WORK/bad.toml"
LC_ALL=C run --site "$WORK/bad.toml"
expect_status 255 "site-file fault in the C locale"
expect_err_line '(found "\xE2\x95\x9B2J M\xC3\x9CLLER")' "site-file fault in the C locale"
printf '[[connection]]\nnumber = 1\nuser = "M╛LLER"\nlogin = 1993-03-22T08:00:00\n' >"$WORK/check.toml"
LC_ALL=C run --check --site "$WORK/check.toml"
grep -qxF 'user M\xBELLER: connection 1' "$WORK/out" ||
  fail "check in the C locale: the user's line is not escaped: $(cat "$WORK/out")"
[ "$(LC_ALL=C tr -d '\n -~' <"$WORK/out" | wc -c)" -eq 0 ] ||
  fail "check in the C locale: a byte beyond ASCII: $(cat "$WORK/out")"

finish
