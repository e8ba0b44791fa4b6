# kelvoran --trace: every platform call as one line on standard error, naming the host object
# it maps to and its result, while standard output and the exit status stay as without it; the
# bytes of words and texts are escaped, so no control byte reaches standard error.
source "$(dirname "$0")/lib.sh"

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
office=$SOURCE/examples/office
lad=$(realpath "$office/f/zuzuzere/LA.DAT")

expect_trace_line() {  # EXTENDED-REGEX WHAT
  grep -qE -- "$1" "$WORK/err" || fail "$2: no trace line matching '$1'"
}

# Every line on standard error is a trace line (or the one line given, such as the line that
# says why no session is the workstation's), with no raw control byte.
expect_only_trace() {  # WHAT [ALSO-ALLOWED-LINE]
  grep -v '^kelvoran: trace: ' "$WORK/err" | grep -qvxF -- "${2:-kelvoran: trace: }" &&
    fail "$1: a line on standard error that is no trace line: $(grep -v '^kelvoran: trace: ' "$WORK/err" | head -3)"
  LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$WORK/err" &&
    fail "$1: a raw control byte on standard error"
  return 0
}

# --- The office demo ------------------------------------------------------------------------------
words=(--site "$office/site.toml" '-FF:\ZUZUZERE\LA.DAT' NAG PAUSE 10)
run "${words[@]}"
untraced_status=$status
cp "$WORK/out" "$WORK/untraced"
run --trace "${words[@]}"
expect_status "$untraced_status" "the traced office demo"
cmp -s "$WORK/untraced" "$WORK/out" || fail "--trace changes standard output"
expect_only_trace "the office demo"
expect_trace_line "^kelvoran: trace: site file \"$office/site.toml\" \\(--site\\)$" "the site file"
expect_trace_line '^kelvoran: trace: CommandWord 1 -> "-FF:\\ZUZUZERE\\LA\.DAT"$' "the first word"
expect_trace_line "^kelvoran: trace: FileAttributes \"F:\\\\ZUZUZERE\\\\LA\\.DAT\" \\[host \"$lad\"\\] -> attributes 20h$" \
  "the station file's existence test"
expect_trace_line "^kelvoran: trace: OpenFile \"F:\\\\ZUZUZERE\\\\LA\\.DAT\" access and sharing 20h \\[host \"$lad\"; read lock taken.*\\] -> handle [0-9]+$" \
  "the host file opened"
expect_trace_line "^kelvoran: trace: ReadFile handle [0-9]+ count 25600 \\[host \"$lad\"\\] -> 234 bytes$" \
  "the station file read"
expect_trace_line '^kelvoran: trace: CloseFile handle [0-9]+ -> closed$' "the station file closed"
expect_trace_line "^kelvoran: trace: CallShell DCh \\(Get Connection Number\\) request none \\[the site file's server\\] -> AL 05h reply none$" \
  "the own connection"
expect_trace_line '^kelvoran: trace: CallShell E3h 15h \(Get Object Connection Numbers\) request ' \
  "the user's connections"
expect_trace_line '^kelvoran: trace: WriteStandardOutput "\\x0D\\x0A" -> 2 bytes written$' \
  "a line end written"
expect_trace_line '^kelvoran: trace: EndProcess status 1$' "the end"
[ "$(tail -n 1 "$WORK/err")" = "kelvoran: trace: EndProcess status 1" ] ||
  fail "the trace does not end with EndProcess: $(tail -n 1 "$WORK/err")"

# --- The JSON report: its line is a write of standard output, as every write is --------------
run --output=json "${words[@]}"
cp "$WORK/out" "$WORK/untraced"
run --output=json --trace "${words[@]}"
expect_status "$untraced_status" "the traced JSON report"
cmp -s "$WORK/untraced" "$WORK/out" || fail "--trace changes the JSON report"
expect_only_trace "the JSON report"
expect_trace_line "^kelvoran: trace: StationOfConnection [0-9]+ \\[the site file's server\\] -> cluster node none, address none, host none, terminals none, login at none$" \
  "a station's origin"
expect_trace_line '^kelvoran: trace: WriteStandardOutput "\{"version":1,"logged_in":true,.*\.\.\. \([0-9]+ bytes\) -> [0-9]+ bytes written$' \
  "the JSON line's write"
[ "$(grep -c 'WriteStandardOutput' "$WORK/err")" -eq 1 ] || fail "the JSON report is not one write"

# --- A station file that is found nowhere: each place it was looked for ----------------------
run --trace --site "$office/site.toml" '-FNOSUCH.DAT' VERBOSE
expect_status 1 "a missing station file, traced"
expect_only_trace "a missing station file"
for name in 'NOSUCH\.DAT' 'F:\\PUBLIC\\NOSUCH\.DAT' 'C:\\DOS\\NOSUCH\.DAT'; do
  expect_trace_line "^kelvoran: trace: FileAttributes \"$name\" \\[drive [CF]: is host \"[^\"]+\", where the name is not there\\] -> error [23] " \
    "the station file looked for as $name"
done

# --- A station file held by a writer: the lock refused -------------------------------------------
site=$(copy_site office)
"$HOLD_LOCK" "$site/f/zuzuzere/la.dat" setsid -w timeout 60 "$KELVORAN" --trace \
  --site "$site/site.toml" '-FF:\ZUZUZERE\LA.DAT' </dev/null >"$WORK/out" 2>"$WORK/err"
grep -qE '^kelvoran: trace: OpenFile .*read lock refused: another process holds a write lock\] -> error 32 \(sharing violation\)$' \
  "$WORK/err" || fail "the refused lock is not traced: $(grep OpenFile "$WORK/err" | head -2)"
grep -qE '^kelvoran: trace: DelayMilliseconds 800$' "$WORK/err" || fail "the retry wait is not traced"

# --- Bytes of data are escaped ---------------------------------------------------------------------
# (In the C locale, so that the words reach the program as the bytes given.)
LC_ALL=C run --trace --site "$office/site.toml" $'-F\x9b\xff.DAT' $'\xc2\x85'
expect_only_trace "words with C1 and high bytes"
expect_trace_line '^kelvoran: trace: CommandWord 1 -> "-F\\x9B\\xFF\.DAT"$' "a word with high bytes"
expect_trace_line '^kelvoran: trace: CommandWord 2 -> "\\xC2\\x85"$' "a word that is a C1 control"

# --- Without a site file: where the sessions came from -------------------------------------------
run --trace
expect_status 255 "no site file, traced"
expect_out $'Nobody at this station is logged on to a fileserver.\r\n' "no site file, traced"
expect_only_trace "no site file" "kelvoran: no controlling terminal, so no session can be this workstation's"
expect_trace_line "^kelvoran: trace: no site file: the host's defaults and login sessions$" "no site file"
expect_trace_line '^kelvoran: trace: sessions \[.*\] -> [0-9]+ connections?; no controlling terminal, so no session is this workstation$' \
  "the sessions without a terminal"
# The server's clock is the host's, read before the sessions are.
grep -E '^kelvoran: trace: CallShell E7h ' "$WORK/err" | grep -qv 'reply 00000000000000$' ||
  fail "no site file: the server's clock is not the host's"
# The station file that describes the sessions is the host's own, on its drive Z:.
expect_trace_line '^kelvoran: trace: FileAttributes "Z:\\SESSIONS\.DAT" \[the host.s description of its sessions, served from memory\] -> attributes 20h$' \
  "the sessions' station file"

# --- The host's sessions from a utmp file: which entries count --------------------------------
if command -v python3 >/dev/null; then
  mkdir -p "$WORK/sessions/c"
  printf '[drives]\nC = "c"\n\n[server]\nsource = "sessions"\nutmp = "utmp"\n' \
    >"$WORK/sessions/site.toml"
  # Two login entries in glibc's utmpx layout: one of this script's process, which lives, and
  # one of a process id at pid_max, which never does.
  python3 "$SOURCE/tests/support/write_utmp.py" "$WORK/sessions/utmp" \
    "user,$$,pts/71,ALICE,1993-03-24 19:06:40,-" \
    "user,$(cat /proc/sys/kernel/pid_max),pts/72,BOB,1993-03-24 19:06:40,-"
  run --trace --site "$WORK/sessions/site.toml"
  expect_status 255 "sessions from a utmp file, traced"
  expect_only_trace "sessions from a utmp file" \
    "kelvoran: no controlling terminal, so no session can be this workstation's"
  expect_trace_line "^kelvoran: trace: sessions \\[utmp file \"$WORK/sessions/utmp\"\\] -> 1 connection; " \
    "the sessions' source and count"
  expect_trace_line '^kelvoran: trace: session of "ALICE" on "pts/71" -> counts$' "a live session"
  expect_trace_line '^kelvoran: trace: session of "BOB" on "pts/72" -> does not count: its login process has gone$' \
    "a session whose process has gone"
  # The sessions are read at the logged-on test, after the server's clock and the station
  # file's existence test, and never by a run that ends before it: the help screen, a refused
  # station file name.
  first_line() { grep -nE -- "$1" "$WORK/err" | head -n 1 | cut -d: -f1; }
  clock=$(first_line '^kelvoran: trace: CallShell E7h ')
  sessions=$(first_line '^kelvoran: trace: sessions \[')
  logged_on=$(first_line '^kelvoran: trace: CallShell E3h ')
  [ -n "$clock" ] && [ -n "$sessions" ] && [ -n "$logged_on" ] &&
    [ "$clock" -lt "$sessions" ] && [ "$sessions" -lt "$logged_on" ] ||
    fail "the sessions are not read at the logged-on test (lines $clock, $sessions, $logged_on)"
  for words in H '-FC:\*.DAT'; do
    run --trace --site "$WORK/sessions/site.toml" "$words"
    grep -qE '^kelvoran: trace: (sessions|session of) ' "$WORK/err" &&
      fail "$words: the sessions were read"
    grep -q 'CallShell E3h' "$WORK/err" && fail "$words: the run reached the logged-on test"
  done
fi

finish
