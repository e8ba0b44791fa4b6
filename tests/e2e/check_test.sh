# kelvoran --check: the description of a site on standard output, status 0 when nothing looks
# wrong, 1 with a warning line for each thing that is accepted but likely wrong (the words'
# station files among them), 255 for a site file that cannot be used (its one fault line on
# standard error, nothing on standard output).
source "$(dirname "$0")/lib.sh"

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)

# The example office: everything in order.
run --check --site "$SOURCE/examples/office/site.toml"
expect_status 0 "--check of examples/office"
expect_no_err "--check of examples/office"
office=$(realpath "$SOURCE/examples/office")
for line in "drive C: $office/c (folder exists)" "drive F: $office/f (folder exists)" \
  "current directory: C:\\WORK ($office/c/work, exists)" \
  "DOS PATH piece C:\\DOS (missing)" "DOS PATH piece F:\\PUBLIC ($office/f/public, exists)" \
  "workstation: logged in at connection 5 as JOE" "user JOE: connections 5, 12, 17" \
  "no warnings"; do
  grep -qxF -- "$line" "$WORK/out" || fail "--check of examples/office lacks the line '$line'"
done
grep -q '^warning' "$WORK/out" && fail "--check of examples/office warns: $(cat "$WORK/out")"

# DOS names beyond ASCII are shown in their own letters: in a UTF-8 locale the site's
# 'C:\BÜRO' reaches the program as code page 437 and names the host folder büro; in the C
# locale 'C:\büro' is its host bytes as they are, shown as escapes there as every byte beyond
# ASCII is.
mkdir -p "$WORK/letters/c/büro"
printf '[drives]\nC = "c"\n[dos]\ncurrent = %s\nprogram = %s\npath = %s\n' \
  "'C:\BÜRO'" "'C:\Büro\K.EXE'" "'C:\BÜRO;C:\€'" >"$WORK/letters/site.toml"
run --check --site "$WORK/letters/site.toml"
for line in "current directory: C:\BÜRO ($WORK/letters/c/büro, exists)" \
  "program: C:\Büro\K.EXE (missing)" "DOS PATH piece C:\BÜRO ($WORK/letters/c/büro, exists)" \
  "DOS PATH piece C:\? (missing)"; do
  grep -qxF -- "$line" "$WORK/out" || fail "--check of DOS names in UTF-8 lacks '$line': $(cat "$WORK/out")"
done
printf '[drives]\nC = "c"\n[dos]\ncurrent = %s\n' "'C:\büro'" >"$WORK/letters/site.toml"
LC_ALL=C run --check --site "$WORK/letters/site.toml"
line="current directory: C:\b\xC3\xBCro ($WORK/letters/c/b\xC3\xBCro, exists)"
grep -qxF -- "$line" "$WORK/out" || fail "--check of a DOS name in the C locale lacks '$line': $(cat "$WORK/out")"

# A host option may follow the program's words, so --check after NAG is still the check.
run NAG --check --site "$SOURCE/examples/office/site.toml"
expect_status 0 "NAG --check"
grep -qxF "no warnings" "$WORK/out" || fail "NAG --check does not check: $(cat -A "$WORK/out")"

# Each site below is accepted by the loader, and each is likely wrong in one way.
mkdir -p "$WORK/site/c/tools"
site=$WORK/site/site.toml
drives=$'[drives]\nC = "c"\n'
connection=$'[[connection]]\nnumber = 3\nuser = "JOE"\nlogin = 1993-03-22T08:01:15\n'
# Checks that the site TEXT gives exactly the warnings WARNING..., in this order.
expect_warning() {  # WHAT TEXT WARNING...
  local what=$1 text=$2
  shift 2
  printf '%s' "$text" >"$site"
  run --check --site "$site"
  expect_status 1 "--check of $what"
  expect_no_err "--check of $what"
  local expected
  expected=$(printf 'warning: %s\n' "$@")
  [ "$(grep '^warning: ' "$WORK/out")" = "$expected" ] ||
    fail "--check of $what: not the warnings '$expected' in: $(cat "$WORK/out")"
  local count="$# warnings"
  [ $# -eq 1 ] && count="1 warning"
  tail -n 1 "$WORK/out" | grep -qxF "$count" || fail "--check of $what: no count '$count' at the end"
}
# Without a terminal no session can be this workstation's; a run would say so.
nobody="no session is this workstation's, so a run says that nobody is logged on here: no controlling terminal, so no session can be this workstation's"
expect_warning "connections without a workstation" "${drives}${connection}" \
  "1 [[connection]] table but no [workstation] table that logs in (or its state is \"no-shell\"): none of them is this workstation"
expect_warning "a utmp file that does not exist" \
  "${drives}"$'[server]\nsource = "sessions"\nutmp = "nosuch/utmp"\n' \
  "the utmp file $WORK/site/nosuch/utmp does not exist: no sessions" "$nobody"
expect_warning "a utmp file named in double quotes" \
  "${drives}"$'[server]\nsource = "sessions"\nutmp = "x\\tmp"\n' \
  "the utmp file $WORK/site/x\\x09mp does not exist: no sessions (a backslash in a double-quoted string starts an escape: write DOS paths in single quotes, such as current = 'C:\\WORK')" \
  "$nobody"
expect_warning "a program on a drive that is not mapped" \
  "${drives}"$'[dos]\nprogram = \'D:\\KELVORAN.EXE\'\n' \
  "the program D:\\KELVORAN.EXE is on drive D:, which is not mapped: the station file is not looked for beside it"
expect_warning "a PATH piece on a drive that is not mapped" \
  "${drives}"$'[dos]\npath = \'C:\\TOOLS;Q:\\BIN\'\n' \
  "the DOS PATH piece Q:\\BIN is on drive Q:, which is not mapped"
expect_warning "a workstation whose connection has no user" \
  "${drives}${connection}"$'[workstation]\nstate = "logged-out"\nconnection = 9\n' \
  "the workstation's connection 9 has no [[connection]] entry, so no user"

# The PATH piece that is on a mapped drive is looked up: C:\TOOLS exists.
printf '%s' "${drives}"$'[dos]\npath = \'C:\\TOOLS;C:\\NONE\'\n' >"$site"
run --check --site "$site"
expect_status 0 "--check of a PATH with a missing piece"
grep -qxF "DOS PATH piece C:\\TOOLS ($WORK/site/c/tools, exists)" "$WORK/out" ||
  fail "--check does not find C:\\TOOLS: $(cat "$WORK/out")"
grep -qxF "DOS PATH piece C:\\NONE (missing)" "$WORK/out" ||
  fail "--check does not say that C:\\NONE is missing: $(cat "$WORK/out")"

# The words' station files, as a run would find and read them.
office=$(copy_site office)
run --check --site "$office/site.toml" '-FF:\ZUZUZERE\LA.DAT' NAG
expect_status 0 "--check of a station file that is found"
grep -qxF 'station file F:\ZUZUZERE\LA.DAT: found' "$WORK/out" ||
  fail "--check does not say that the station file is found: $(cat "$WORK/out")"
sed -i "s/^path = .*/path = 'C:\\DOS;F:\\ZUZUZERE'/" "$office/site.toml"
run --check --site "$office/site.toml" -Fla.dat
grep -qxF 'station file LA.DAT: found as F:\ZUZUZERE\LA.DAT' "$WORK/out" ||
  fail "--check does not say where the search finds LA.DAT: $(cat "$WORK/out")"
printf '%s\r\n' "00000001  00001B123456 Front desk" >"$office/f/public/tabs.dat"
printf '0000000a\t00a0c9445566\tLab\r\n' >>"$office/f/public/tabs.dat"
printf '%s\r\n' "" "Lab terminal 7" "0000000G  00001B123456 Bad network" \
  "00000001  00001B12345Z Bad node" >>"$office/f/public/tabs.dat"
for i in 1 2 3 4 5 6 7 8; do printf 'x\n' >>"$office/f/public/tabs.dat"; done
printf '\x1aLab after the end\n' >>"$office/f/public/tabs.dat"
file="the station file F:\PUBLIC\TABS.DAT"
# The shell takes the backslashes of an unquoted word: -FF:\ZUZUZERE\LA.DAT arrives without them.
run --check --site "$office/site.toml" -FF:\ZUZUZERE\LA.DAT '-Fs:\public\nosuch.dat' \
  '-FF:\PUBLIC\LA*.DAT' '-FF:\PUBLIC\TABS.DAT'
expect_status 1 "--check of the words' station files"
expect_no_err "--check of the words' station files"
expected=$(printf 'warning: %s\n' \
  "the station file F:ZUZUZERELA.DAT (the word -FF:ZUZUZERELA.DAT) would not be found: no such file, and ZUZUZERELA.DAT is in none of the current directory, the program's folder and the DOS PATH; it holds no backslash: a shell drops the backslashes of a word that is not quoted, so put the word in single quotes, as in '-FF:\PUBLIC\LA.DAT'. A run shows the stations' addresses and then a notice that waits for a key" \
  "the station file S:\PUBLIC\NOSUCH.DAT (the word -Fs:\public\nosuch.dat) would not be found: drive S: is not mapped, and NOSUCH.DAT is in none of the current directory, the program's folder and the DOS PATH. A run shows the stations' addresses and then a notice that waits for a key" \
  "the station file F:\PUBLIC\LA*.DAT (the word -FF:\PUBLIC\LA*.DAT) holds a wildcard (* or ?), which a run refuses: it ends with status 255" \
  "$file, line 2: a TAB within the first 23 columns, which are fixed: the network in 1-9, the node in 11-22, the description from 24" \
  "$file, line 4: shorter than 23 columns, so it has no description" \
  "$file, line 5: the network in columns 1-9 is not a hexadecimal number" \
  "$file, line 6: the node in columns 11-22 is not a hexadecimal number" \
  "$file, line 7: shorter than 23 columns, so it has no description" \
  "$file, line 8: shorter than 23 columns, so it has no description" \
  "$file, line 9: shorter than 23 columns, so it has no description" \
  "$file, line 10: shorter than 23 columns, so it has no description" \
  "$file, line 11: shorter than 23 columns, so it has no description" \
  "$file, line 12: shorter than 23 columns, so it has no description" \
  "$file: 2 more lines that cannot describe a station")
[ "$(grep '^warning: ' "$WORK/out")" = "$expected" ] ||
  fail "--check of the words' station files: the warnings differ:"$'\n'"$(grep '^warning: ' "$WORK/out")"
grep -qxF "station file F:\PUBLIC\TABS.DAT: found" "$WORK/out" ||
  fail "--check does not say that TABS.DAT is found: $(cat "$WORK/out")"
tail -n 1 "$WORK/out" | grep -qxF "14 warnings" ||
  fail "--check of the words' station files: not 14 warnings: $(tail -n 1 "$WORK/out")"

# With no site file the system's utmp file is checked as a site file's own is: in a mount
# namespace whose /run is empty, it does not exist.
if unshare -m true 2>/dev/null; then
  unshare -m bash -c 'mount -t tmpfs kelvoran-check-run /run && exec setsid -w "$0" --check' \
    "$KELVORAN" </dev/null >"$WORK/out" 2>"$WORK/err"
  status=$?
  expect_status 1 "--check with no utmp file"
  grep -qxF "warning: the utmp file /var/run/utmp does not exist: no sessions" "$WORK/out" ||
    fail "--check with no utmp file does not warn of it: $(cat "$WORK/out")"
  grep -qxF "warning: $nobody" "$WORK/out" ||
    fail "--check with no utmp file does not say that nobody is logged on: $(cat "$WORK/out")"
else
  echo "a private mount namespace is not allowed here: --check with no utmp file not tried"
fi

# A site file that cannot be used is a fault, as in a run.
printf '[dos]\ncolour = 1\n' >"$site"
run --check --site "$site"
expect_status 255 "--check of a faulty site file"
expect_out "" "--check of a faulty site file"
expect_err_line "unknown key 'colour'" "--check of a faulty site file"

finish
