# The demo and the example sites' commands as a user pastes them: `./run.sh demo` prints the
# command it runs, and that line, pasted into a shell where ./run.sh was started, gives the same
# report (the station file found, the backslashes intact); the commands in the comments of
# every examples/*/site.toml work the same way, from the source folder and as installed; and so
# does the README's login script for a site file (the installed office example's path made the
# source's).
source "$(dirname "$0")/lib.sh"

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)

# Runs a pasted command line in a shell in FOLDER, without a terminal; sets $status.
run_pasted() {  # FOLDER LINE
  (cd "$1" && setsid -w timeout 60 bash -c "$2" </dev/null >"$WORK/pasted" 2>"$WORK/err")
  status=$?
}

expect_office_report() {  # FILE WHAT
  grep -qaF $'Joe, you are logged on at 2 other stations:\r' "$1" || fail "$2: no heading"
  grep -qaF "can't find" "$1" && fail "$2: the station file was not found: $(cat -A "$1")"
  grep -qaF 'Node: 00001B0A1C2D' "$1" &&
    fail "$2: the described station shows its address: the backslashes were lost"
  return 0
}

# --- ./run.sh demo, started in the source folder and elsewhere ---------------------------------
for where in "$SOURCE" "$WORK"; do
  (cd "$where" && setsid -w timeout 60 bash "$SOURCE/run.sh" demo "$KELVORAN" </dev/null \
    >"$WORK/demo" 2>"$WORK/err")
  status=$?
  expect_status 0 "run.sh demo from $where"
  expect_no_err "run.sh demo from $where"
  line=$(head -n 1 "$WORK/demo")
  [[ $line == '$ '* ]] || fail "run.sh demo from $where: the first line is no command: $line"
  line=${line#\$ }
  [[ $line == *"'-FF:\\ZUZUZERE\\LA.DAT'"* ]] ||
    fail "run.sh demo from $where: the station file's name is not quoted: $line"
  tail -n 1 "$WORK/demo" | grep -qxF '(exit status 1)' ||
    fail "run.sh demo from $where: does not end with the exit status 1: $(tail -n 1 "$WORK/demo")"
  expect_office_report "$WORK/demo" "run.sh demo from $where"

  run_pasted "$where" "$line"
  expect_status 1 "the demo's line pasted in $where"
  expect_no_err "the demo's line pasted in $where"
  sed '1d;$d' "$WORK/demo" >"$WORK/report"
  cmp -s "$WORK/report" "$WORK/pasted" ||
    fail "the demo's line pasted in $where does not give the demo's report"
done

# --- The commands in the example sites' comments ----------------------------------------------
quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
quoted_exe=$(quote "$KELVORAN")
quoted_examples=$(quote "$SOURCE/examples")
for site in "$SOURCE"/examples/*/site.toml; do
  name=$(basename "$(dirname "$site")")
  built=$(sed -n 's/^#   \(\.\/build\/package\/kelvoran .*\)$/\1/p' "$site")
  installed=$(sed -n 's/^#   \(kelvoran --site \/usr\/share\/doc\/.*\)$/\1/p' "$site")
  [ -n "$built" ] || fail "examples/$name/site.toml shows no command for the built executable"
  [ -n "$installed" ] || fail "examples/$name/site.toml shows no command for the installed one"
  for line in "$built" "$installed"; do
    line=${line/#.\/build\/package\/kelvoran/$quoted_exe}
    line=${line/#kelvoran/$quoted_exe}
    line=${line//\/usr\/share\/doc\/kelvoran\/examples/$quoted_examples}
    run_pasted "$SOURCE" "$line"
    expect_status 1 "examples/$name: $line"
    expect_no_err "examples/$name: $line"
    grep -qaF "can't find" "$WORK/pasted" &&
      fail "examples/$name: $line: the station file was not found"
  done
done
# --- The README's login script for a site file ------------------------------------------------
awk '/^    export KELVORAN_SITE=/ { inside = 1 }
     inside && !/^    / { exit }
     inside { sub(/^    /, ""); print }' "$SOURCE/README.md" >"$WORK/login.sh"
grep -q "^kelvoran -F'F:" "$WORK/login.sh" || fail "the README gives no login script for a site"
mkdir -p "$WORK/path"
ln -sf "$KELVORAN" "$WORK/path/kelvoran"
sed -i "s|/usr/share/doc/kelvoran/examples|$SOURCE/examples|" "$WORK/login.sh"
PATH=$WORK/path:$PATH run_pasted "$WORK" "$(cat "$WORK/login.sh")"
expect_status 0 "the README's login script"
expect_office_report "$WORK/pasted" "the README's login script"
tail -n 1 "$WORK/pasted" | grep -qxF 'You are still logged in elsewhere.' ||
  fail "the README's login script did not act on the status: $(tail -n 1 "$WORK/pasted")"
finish
