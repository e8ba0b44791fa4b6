#!/usr/bin/env bash
# The host's login sessions as the file server, on a real pseudo-terminal: a tmux pane whose
# terminal has a login entry of its own in a utmp fixture file runs kelvoran with a site file
# that selects the sessions source, and sees the user's other fixture sessions, oldest first,
# described from an LA.DAT file. The same pane with no entry of its own, or with the file gone,
# is not logged in.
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

# write_utmp FILE RECORD...: each record "TYPE,PID,LINE,USER,UTC-TIME,ADDRESS", written in
# glibc's utmpx layout (384 bytes). TYPE is user or dead; ADDRESS is "-" for a local session.
write_utmp() {
  python3 - "$@" <<'EOF'
import calendar, socket, struct, sys, time

TYPES = {"user": 7, "dead": 8}
with open(sys.argv[1], "wb") as out:
    for index, record_text in enumerate(sys.argv[2:], start=1):
        kind, pid, line, user, when, address = record_text.split(",")
        seconds = calendar.timegm(time.strptime(when, "%Y-%m-%d %H:%M:%S"))
        if address == "-":
            raw = bytes(16)
        elif ":" in address:
            raw = socket.inet_pton(socket.AF_INET6, address)
        else:
            raw = socket.inet_pton(socket.AF_INET, address) + bytes(12)
        record = struct.pack("<hxxi32s4s32s256shhiii16s20x", TYPES[kind], int(pid),
                             line.encode(), str(index).encode(), user.encode(), b"",
                             0, 0, 0, seconds, 0, raw)
        assert len(record) == 384
        out.write(record)
EOF
}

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

# run NAME: runs kelvoran in the pane from / (so that the site file's relative names count
# from its own folder), its standard output to a file; waits for its exit status.
run() {
  local name=$1
  cat >"$work/$name.sh" <<EOF
cd /
TZ=UTC0 '$kelvoran' --site '$work/site/site.toml' '-FC:\\LA.DAT' >'$work/$name.out' 2>'$work/$name.err'
echo \$? >'$work/$name.tmp'
mv '$work/$name.tmp' '$work/$name.status'
EOF
  tmux_ send-keys -t t "bash '$work/$name.sh'" Enter
  for _ in $(seq 200); do
    [ -f "$work/$name.status" ] && return 0
    sleep 0.1
  done
  fail "$name: kelvoran did not end"
}

others=(
  "user,$$,pts/90,joe,1993-03-21 23:59:30,192.168.1.20"
  "user,$$,tty3,joe,1993-03-19 07:30:00,-"
  "user,$$,pts/91,ann,1993-03-18 09:00:00,10.9.9.9"
  "dead,$$,pts/92,joe,1993-03-17 09:00:00,10.0.0.8"
  "user,$gone_pid,pts/93,joe,1993-03-16 09:00:00,10.0.0.9"
  "user,$$,pts/94,joe,1993-03-20 12:00:00,10.0.0.7"
)

# 1. Logged in on the pane's terminal: the three live other sessions of joe, oldest first.
write_utmp "$work/site/utmp" "user,$pane_pid,$line,joe,1993-03-22 08:01:15,-" "${others[@]}"
run own
expected=$(printf '%s\r\n' \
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
  "" | od -c)
[ "$(cat "$work/own.status")" = 1 ] ||
  fail "logged in: status $(cat "$work/own.status"), stderr: $(cat "$work/own.err")"
[ "$(od -c <"$work/own.out")" = "$expected" ] ||
  fail "logged in: output differs:"$'\n'"$(cat -A "$work/own.out")"

# 2. The same sessions without one on the pane's terminal: not logged in.
write_utmp "$work/site/utmp" "${others[@]}"
run none
[ "$(cat "$work/none.status")" = 255 ] || fail "not logged in: status $(cat "$work/none.status")"
[ "$(od -c <"$work/none.out")" = "$(printf 'Nobody at this station is logged on to a fileserver.\r\n' | od -c)" ] ||
  fail "not logged in: output differs:"$'\n'"$(cat -A "$work/none.out")"

# 3. The named utmp file is gone: no sessions, so not logged in either.
rm "$work/site/utmp"
run gone
[ "$(cat "$work/gone.status")" = 255 ] || fail "no utmp file: status $(cat "$work/gone.status")"
cmp -s "$work/gone.out" "$work/none.out" || fail "no utmp file: output differs"
[ ! -s "$work/gone.err" ] || fail "no utmp file: standard error: $(cat "$work/gone.err")"

echo "sessions_test: 3 passed, 0 failed"
