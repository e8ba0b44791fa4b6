# kelvoran --check: the description of a site on standard output, status 0 when nothing looks
# wrong, 1 with a warning line for each thing that is accepted but likely wrong, 255 for a site
# file that cannot be used (its one fault line on standard error, nothing on standard output).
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
# Checks that the site TEXT gives exactly the one warning WARNING.
expect_warning() {  # WHAT TEXT WARNING
  local what=$1 warning=$3
  printf '%s' "$2" >"$site"
  run --check --site "$site"
  expect_status 1 "--check of $what"
  expect_no_err "--check of $what"
  grep -qxF -- "warning: $warning" "$WORK/out" ||
    fail "--check of $what: no line 'warning: $warning' in: $(cat "$WORK/out")"
  [ "$(grep -c '^warning: ' "$WORK/out")" -eq 1 ] ||
    fail "--check of $what: more than the one warning: $(cat "$WORK/out")"
  tail -n 1 "$WORK/out" | grep -qxF "1 warning" || fail "--check of $what: no count at the end"
}
expect_warning "connections without a workstation" "${drives}${connection}" \
  "1 [[connection]] table but no [workstation] table that logs in (or its state is \"no-shell\"): none of them is this workstation"
expect_warning "a utmp file that does not exist" \
  "${drives}"$'[server]\nsource = "sessions"\nutmp = "nosuch/utmp"\n' \
  "the utmp file $WORK/site/nosuch/utmp does not exist: no sessions"
expect_warning "a utmp file named in double quotes" \
  "${drives}"$'[server]\nsource = "sessions"\nutmp = "x\\tmp"\n' \
  "the utmp file $WORK/site/x\\x09mp does not exist: no sessions (a backslash in a double-quoted string starts an escape: write DOS paths in single quotes, such as current = 'C:\\WORK')"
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

# A site file that cannot be used is a fault, as in a run.
printf '[dos]\ncolour = 1\n' >"$site"
run --check --site "$site"
expect_status 255 "--check of a faulty site file"
expect_out "" "--check of a faulty site file"
expect_err_line "unknown key 'colour'" "--check of a faulty site file"

finish
