# Helpers of the process-level tests, sourced by each *_test.sh: the paths passed in by CTest,
# a scratch folder removed at the end, runs of kelvoran with no controlling terminal and a
# time limit, and checks of exact output bytes and exit statuses.
#   $1: the kelvoran executable   $2: the lock helper (kelvoran_hold_lock)

set -u
KELVORAN=$(realpath "${1:?the kelvoran executable}")
HOLD_LOCK=${2:+$(realpath "$2")}
SITES=$(cd "$(dirname "${BASH_SOURCE[0]}")/sites" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
unset KELVORAN_SITE
# Every run sees one locale, whatever the machine's: UTF-8, as most desktops have it. A test that
# needs another sets LC_ALL for its own run.
unset LANG LC_CTYPE
export LC_ALL=C.UTF-8
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A fresh copy of a fixture site, printed as its folder.
copy_site() {
  local copy="$WORK/$1.$RANDOM$RANDOM"
  cp -R "$SITES/$1" "$copy"
  echo "$copy"
}

# Runs kelvoran in a session of its own (so there is no controlling terminal and every wait
# ends at once), with standard input from /dev/null, standard output in $WORK/out and standard
# error in $WORK/err; sets $status.
run() {
  setsid -w timeout 60 "$KELVORAN" "$@" </dev/null >"$WORK/out" 2>"$WORK/err"
  status=$?
}

expect_status() {  # EXPECTED WHAT
  if [ "$status" -ne "$1" ]; then
    fail "$2: exit status $status, expected $1"
    # What the run said of it, so that a failure far away (CI) can be told apart.
    [ -s "$WORK/err" ] && head -n 5 "$WORK/err" | sed 's/^/  standard error: /' >&2
  fi
  return 0
}

expect_file_bytes() {  # FILE EXPECTED-BYTES WHAT
  printf '%s' "$2" >"$WORK/expected"
  if ! cmp -s "$WORK/expected" "$1"; then
    fail "$3: bytes differ (expected, then got)"
    od -c "$WORK/expected" | head -40 >&2
    echo "---" >&2
    od -c "$1" | head -40 >&2
  fi
}

expect_out() {  # EXPECTED-BYTES WHAT
  expect_file_bytes "$WORK/out" "$1" "$2 (standard output)"
}

expect_no_err() {  # WHAT
  [ -s "$WORK/err" ] && fail "$1: unexpected standard error: $(cat "$WORK/err")"
  return 0
}

# Standard error is exactly one line that contains TEXT.
expect_err_line() {  # TEXT WHAT
  local lines
  lines=$(wc -l <"$WORK/err")
  [ "$lines" -eq 1 ] || fail "$2: $lines lines on standard error, expected 1: $(cat "$WORK/err")"
  grep -qF -- "$1" "$WORK/err" || fail "$2: standard error lacks '$1': $(cat "$WORK/err")"
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
