# One set of hidden characters for every output: the C0 and C1 controls, DEL, the bidirectional
# controls and marks (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the line
# and paragraph separators. Each reaches a station description, a site-file value and key, a
# host option, a site file's name, a drive folder and a user's name, and none of them is in the
# report as --output=text draws it, in the JSON report's strings, on standard error, in --trace
# or in --check: the report shows each as '?' (its C0 controls and DEL as their glyphs), the
# host's own lines as the \xHH escapes of its bytes.
source "$(dirname "$0")/lib.sh"

# Every character of the set that is not C0 or DEL, as UTF-8, and the escapes of its bytes.
hidden=$'\u0085\u009b\u061c\u200e\u200f\u2028\u2029\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069'
escaped='\xC2\x85\xC2\x9B\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAA'
escaped+='\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8'
escaped+='\xE2\x81\xA9'

# no_hidden FILE WHAT: the file is UTF-8 and holds no character of the set, and no C0 control
# but TAB and LF.
no_hidden() {
  python3 - "$1" <<'EOF' || fail "$2: $(cat -A "$1" | head -c 600)"
import sys
text = open(sys.argv[1], "rb").read().decode("utf-8")
hidden = set(range(0x20)) - {0x09, 0x0A} | {0x7F} | set(range(0x80, 0xA0)) | {
    0x061C, 0x200E, 0x200F, 0x2028, 0x2029} | set(range(0x202A, 0x202F)) | set(range(0x2066, 0x206A))
found = sorted({hex(ord(c)) for c in text if ord(c) in hidden})
assert not found, found
EOF
}

# A site: JOE here at connection 1 and at connection 2, whose station's description in
# f/la.dat is "Desk" and the set; drive C: is a folder whose name holds the set.
mkdir -p "$WORK/site/c$hidden" "$WORK/site/f"
{
  printf "[drives]\nC = \"c%s\"\nF = \"f\"\n\n[server]\nclock = 1993-03-22T10:15:00\n\n" "$hidden"
  printf '[workstation]\nconnection = 1\n\n'
  for n in 1 2; do
    printf '[[connection]]\nnumber = %d\nuser = "JOE"\nlogin = 1993-03-22T08:0%d:00\n' "$n" "$n"
    printf 'node = "00000000000%d"\n\n' "$n"
  done
} >"$WORK/site/site.toml"
printf '00000000  000000000002 Desk %s\r\n' "$hidden" >"$WORK/site/f/la.dat"
site="$WORK/site/site.toml"

# The report, as text and as JSON: the set drawn as '?'.
questions=$(printf '?%.0s' $(seq 16))
run --site "$site" --output=text '-FF:\LA.DAT'
expect_status 1 "text report"
grep -qxF "    Desk $questions" "$WORK/out" || fail "text report: $(cat -A "$WORK/out")"
no_hidden "$WORK/out" "text report"
run --site "$site" --output=json '-FF:\LA.DAT'
expect_status 1 "JSON report"
python3 -c 'import json, sys; assert json.load(open(sys.argv[1]))["others"][0]["description"] == "Desk " + "?" * 16' \
  "$WORK/out" || fail "JSON report: $(cat "$WORK/out")"

# --trace: the station file's line as read and the report's write, and the site file's folder.
run --site "$site" --trace '-FF:\LA.DAT'
expect_status 1 "trace"
grep -qF 'WriteStandardOutput "Desk \xC2\x85\xC2\x9B\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F' "$WORK/err" ||
  fail "trace: the report's write does not show the set as escapes"
no_hidden "$WORK/err" "trace"

# --check: the drive's folder.
run --check --site "$site"
grep -qxF "drive C: $WORK/site/c$escaped (folder exists)" "$WORK/out" ||
  fail "check: $(cat -A "$WORK/out")"
no_hidden "$WORK/out" "check"

# Standard error: an unknown option and output mode, a site-file value and key, a site file's
# name. Each is one line that shows the set as escapes.
on_stderr() {  # WHAT EXPECTED-PART ARGUMENT...
  local what=$1 part=$2
  shift 2
  run "$@"
  expect_status 255 "$what"
  expect_out "" "$what"
  expect_err_line "$part" "$what"
  no_hidden "$WORK/err" "$what"
}
on_stderr "unknown option" "unknown option '--x${escaped}y'" "--x${hidden}y"
on_stderr "unknown output mode" "unknown output mode 'x${escaped}y'" "--output=x${hidden}y"
printf '[dos]\nversion = "6.%s"\n' "$hidden" >"$WORK/value.toml"
on_stderr "site-file value" "(found \"6.$escaped\")" --site "$WORK/value.toml"
printf '[dos]\n"k%s" = 1\n' "$hidden" >"$WORK/key.toml"
on_stderr "site-file key" "unknown key 'k$escaped'" --site "$WORK/key.toml"
on_stderr "site file's name" "$WORK/n${escaped}.toml: cannot read the site file" \
  --site "$WORK/n$hidden.toml"

finish
