#!/usr/bin/env bash
# The host's login sessions as the file server, on a real pseudo-terminal: a tmux pane whose
# terminal has a login entry of its own in a utmp fixture file runs kelvoran with a site file
# that selects the sessions source, and sees the user's other fixture sessions, oldest first:
# described by their terminals and remote hosts when the words name no station file (a host
# name's control bytes shown as '?', its letters as code page 437 writes them, a long one cut at
# 60 characters; in the JSON report the host's own station file), and only by the user's LA.DAT
# file when they do. The same pane with no entry of its own, or with the
# file gone, is not logged in, and standard error says what was looked for.
# Every process named in the fixture is alive (the pane's shell, this script) except the one
# stale entry, so nothing depends on the machine's own utmp, users or clock.
# Usage: sessions_test.sh KELVORAN
set -euo pipefail

kelvoran=$1
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipped"
  exit 77
fi
if ! command -v python3 >/dev/null 2>&1; then
  echo "python3 is not installed: skipped"
  exit 77
fi

work=$(mktemp -d)
chmod 755 "$work"
socket="kelvoran-sessions-$$"
tmux_() { timeout 10 tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server >/dev/null 2>&1 || true
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# write_utmp FILE RECORD...: the records in glibc's utmpx layout (tests/support/write_utmp.py).
utmp_writer=$(cd "$(dirname "$0")/../support" && pwd)/write_utmp.py
write_utmp() { python3 "$utmp_writer" "$@"; }

tmux_ new-session -d -s t -x 120 -y 40 \
  "env -i PATH=/usr/bin:/bin HOME=$work HISTFILE=/dev/null TERM=xterm bash --norc --noprofile"
pane_tty=$(tmux_ display -p -t t '#{pane_tty}')
pane_pid=$(tmux_ display -p -t t '#{pane_pid}')
[ -n "$pane_tty" ] && [ -n "$pane_pid" ] || fail "no pane terminal"
line=${pane_tty#/dev/}
gone_pid=$(cat /proc/sys/kernel/pid_max)  # pids stay below pid_max: this one never lives

mkdir -p "$work/site/c"
printf '[drives]\nC = "c"\n\n[server]\nsource = "sessions"\nutmp = "utmp"\n' \
  >"$work/site/site.toml"
# LA.DAT: network in columns 1-9, node in 11-22, the description from column 24.
printf '%-9s %-12s %s\r\n' \
  "0A000007" "000000000000" "Lab terminal 7" \
  "00000000" "747479330000" "Console three" \
  "0A090909" "000000000000" "Ann's desk" \
  >"$work/site/c/LA.DAT"

# The fixture's sessions are joe's, a name the password file need not hold: kelvoran runs as a
# user id that names no user, so that the workstation's user is that of its terminal's session.
as_nameless=()
if [ "$(id -u)" -eq 0 ]; then
  nameless_uid=61337
  while getent passwd "$nameless_uid" >/dev/null; do nameless_uid=$((nameless_uid + 1)); done
  as_nameless=(setpriv "--reuid=$nameless_uid" "--regid=$nameless_uid" --clear-groups)
fi

# run NAME WORD...: runs kelvoran with these words in the pane from / (so that the site file's
# relative names count from its own folder), its standard output and error to files; waits for
# its exit status.
run() {
  local name=$1
  shift
  {
    echo "cd /"
    printf 'TZ=UTC0'
    printf ' %q' "${as_nameless[@]}"
    printf ' %q --site %q' "$kelvoran" "$work/site/site.toml"
    printf ' %q' "$@"
    printf ' >%q 2>%q\n' "$work/$name.out" "$work/$name.err"
    printf 'echo $? >%q\n' "$work/$name.tmp"
    printf 'mv %q %q\n' "$work/$name.tmp" "$work/$name.status"
  } >"$work/$name.sh"
  tmux_ send-keys -t t "bash '$work/$name.sh'" Enter
  for _ in $(seq 200); do
    [ -f "$work/$name.status" ] && return 0
    sleep 0.1
  done
  fail "$name: kelvoran did not end"
}

# expect NAME STATUS LINE...: the run's status, and its standard output the lines with CR LF.
expect() {
  local name=$1 status=$2
  shift 2
  [ "$(cat "$work/$name.status")" = "$status" ] ||
    fail "$name: status $(cat "$work/$name.status"), stderr: $(cat "$work/$name.err")"
  [ "$(od -c <"$work/$name.out")" = "$(printf '%s\r\n' "$@" | od -c)" ] ||
    fail "$name: output differs:"$'\n'"$(cat -A "$work/$name.out")"
}

others=(
  "user,$$,pts/90,joe,1993-03-21 23:59:30,192.168.1.20,desk\\x1b[31m\\xc3\\xa9\\x7f.example"
  "user,$$,tty3,joe,1993-03-19 07:30:00,-"
  "user,$$,pts/91,ann,1993-03-18 09:00:00,10.9.9.9"
  "dead,$$,pts/92,joe,1993-03-17 09:00:00,10.0.0.8"
  "user,$gone_pid,pts/93,joe,1993-03-16 09:00:00,10.0.0.9"
  "user,$$,pts/94,joe,1993-03-20 12:00:00,10.0.0.7,laptop.example.org"
)
own="user,$pane_pid,$line,joe,1993-03-22 08:01:15,-"
write_utmp "$work/site/utmp" "$own" "${others[@]}"

# 1. Logged in on the pane's terminal, no station file named: the three live other sessions of
#    joe, oldest first, each described by its terminal or its remote host.
run builtin NAG
expect builtin 1 \
  "Joe, you are logged on at 3 other stations:" \
  "" \
  "  1 tty3" \
  "     Login time: Friday, March 19, 1993 at 7:30 am" \
  "" \
  "  2 from laptop.example.org (10.0.0.7): pts/94" \
  "     Login time: Saturday, March 20, 1993 at 12:00 pm" \
  "" \
  "  3 from desk?[31m"$'\x82'"?.example (192.168.1.20): pts/90" \
  "     Login time: Sunday, March 21, 1993 at 11:59 pm" \
  "" \
  "Please remember to log off the other stations before leaving."
[ ! -s "$work/builtin.err" ] || fail "built-in descriptions: standard error: $(cat "$work/builtin.err")"

#    The same run as JSON: the host's F word is the station file, and each other station has
#    its built-in description.
run json --output=json NAG
[ "$(cat "$work/json.status")" = 1 ] || fail "json: status $(cat "$work/json.status")"
python3 - "$work/json.out" <<'PY' || fail "json: $(cat "$work/json.out")"
import json, sys
text = open(sys.argv[1], "rb").read()
assert text.endswith(b"\n") and text.count(b"\n") == 1, "not one line"
report = json.loads(text)
assert report["station_file"] == {"name": "Z:\\SESSIONS.DAT", "found": True}, report
assert report["count"] == 3, report
assert [o["description"] for o in report["others"]] == [
    "tty3", "from laptop.example.org (10.0.0.7): pts/94",
    "from desk?[31m\u00e9?.example (192.168.1.20): pts/90"
], report
assert [(o["address"], o["host"], o["terminals"], o["login_at"]) for o in report["others"]] == [
    (None, None, ["tty3"], "1993-03-19T07:30:00+00:00"),
    ("10.0.0.7", "laptop.example.org", ["pts/94"], "1993-03-20T12:00:00+00:00"),
    ("192.168.1.20", "desk?[31m\u00e9?.example", ["pts/90"], "1993-03-21T23:59:30+00:00"),
], report
assert [(o["network"], o["node"]) for o in report["others"]] == [
    ("00000000", "747479330000"), ("0A000007", "000000000000"), ("C0A80114", "000000000000")
], report
PY

# 2. The same sessions with the user's own F word: only the user's file describes them, and the
#    session it does not describe shows its address.
run own '-FC:\LA.DAT'
expect own 1 \
  "Joe, you are logged on at 3 other stations:" \
  "" \
  "  1 Console three" \
  "     Login time: Friday, March 19, 1993 at 7:30 am" \
  "" \
  "  2 Lab terminal 7" \
  "     Login time: Saturday, March 20, 1993 at 12:00 pm" \
  "" \
  "  3  Netwk: C0A80114h   Node: 000000000000h" \
  "     Login time: Sunday, March 21, 1993 at 11:59 pm" \
  ""

# 3. A remote host name of 80 characters: the description is cut at 60. VERBOSE shows the
#    address before it, as with any station file, and the built-in file is never missing.
long_name=$(printf 'h%.0s' $(seq 65)).example.org
write_utmp "$work/site/utmp" "$own" "user,$$,pts/95,joe,1993-03-21 10:00:00,2001:db8::aa:bb:cc:dd,$long_name"
run long VERBOSE
expect long 1 \
  "Joe, you are logged on at 1 other station:" \
  "" \
  "     Netwk: 00000000h   Node: 00BB00CC00DDh from $(printf 'h%.0s' $(seq 55))" \
  "     Login time: Sunday, March 21, 1993 at 10:00 am" \
  ""

# 4. The same sessions without one on the pane's terminal: not logged in, and standard error
#    names the terminal and the file looked in.
write_utmp "$work/site/utmp" "${others[@]}"
run none
expect none 255 "Nobody at this station is logged on to a fileserver."
[ "$(cat "$work/none.err")" = "kelvoran: no login session is recorded for $pane_tty ($work/site/utmp)" ] ||
  fail "not logged in: standard error: $(cat -A "$work/none.err")"

# 5. The named utmp file is gone: no sessions, so not logged in either, and standard error
#    names the file as missing.
rm "$work/site/utmp"
run gone '-FC:\LA.DAT'
expect gone 255 "Nobody at this station is logged on to a fileserver."
[ "$(cat "$work/gone.err")" = "kelvoran: the session on $pane_tty cannot be looked up: the utmp file $work/site/utmp does not exist" ] ||
  fail "no utmp file: standard error: $(cat -A "$work/gone.err")"

echo "sessions_test: 6 passed, 0 failed"
