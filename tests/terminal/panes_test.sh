#!/usr/bin/env bash
# A terminal multiplexer's panes on a utmp host, with the records that Debian's tmux and screen
# write themselves (through libutempter) into a private utmp file: the user's login on a
# terminal of its own (script), another of the user's logins from 10.0.0.8, then a tmux server
# with two panes and a screen with one window started from the login. The records of the
# panes are never stations: the login's own run sees one other station (10.0.0.8), and so does
# the run in screen's window, which is the login that screen was started from (its record names
# that terminal: ":pts/N:S.0"); the run in a tmux pane, whose record names only its server, is
# not logged in and says why on standard error. No pane counts as another station anywhere.
# The two login records are the test's own (a login program would write the same); the panes'
# records come from the real programs.
# Where tmux, screen, script, root or a private mount namespace is missing, the test is skipped.
# Usage: panes_test.sh KELVORAN
set -euo pipefail

kelvoran=$(realpath "$1")
skip() {
  echo "$*: skipped"
  exit 77
}
for tool in tmux screen script python3 unshare; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
[ "$(id -u)" -eq 0 ] || skip "a private /run needs root"
unshare -m true 2>/dev/null || skip "a private mount namespace is not allowed here (unshare -m)"

work=$(mktemp -d)
socket="kelvoran-panes-$$"
cleanup() {
  local pid
  for pid in $(cat "$work"/*.pid 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "the utmp records (type pid line user host):" >&2
  python3 "$work/records.py" "$work/utmp" >&2 || true
  exit 1
}

# login FILE PID LINE USER ADDRESS: appends a login record (USER_PROCESS) in glibc's layout.
cat >"$work/login.py" <<'EOF'
import socket, struct, sys, time
path, pid, line, user, address = sys.argv[1:]
raw = bytes(16) if address == "-" else socket.inet_pton(socket.AF_INET, address) + bytes(12)
host = b"" if address == "-" else address.encode()
with open(path, "ab") as out:
    out.write(struct.pack("<hxxi32s4s32s256shhiii16s20x", 7, int(pid), line.encode(),
                          line[-4:].encode(), user.encode(), host, 0, 0, 0,
                          int(time.time()) - 600, 0, raw))
EOF
cat >"$work/records.py" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
for i in range(len(data) // 384):
    r = data[i * 384:(i + 1) * 384]
    kind, pid = struct.unpack("<hxxi", r[:8])
    text = lambda b: b.split(b"\0")[0].decode(errors="replace")
    print(kind, pid, text(r[8:40]), text(r[44:76]), text(r[76:332]))
EOF

# run NAME: kelvoran with no site file on this terminal, its outputs and status to files.
cat >"$work/run.sh" <<EOF
env -u KELVORAN_SITE TZ=UTC0 '$kelvoran' NAG >'$work/'\$1.out 2>'$work/'\$1.err
echo \$? >'$work/'\$1.tmp
mv '$work/'\$1.tmp '$work/'\$1.status
EOF
cat >"$work/pane.sh" <<EOF
tty >'$work/pane.tty'
for _ in \$(seq 100); do [ -e '$work/window.ready' ] && break; sleep 0.1; done
bash '$work/run.sh' pane
exec sleep 60
EOF
cat >"$work/window.sh" <<EOF
tty >'$work/window.tty'
cp /run/utmp '$work/utmp'
bash '$work/run.sh' window
EOF

# The login: its terminal is script's; tmux, then screen, are started from it.
cat >"$work/login.sh" <<EOF
set -u
line=\$(tty)
line=\${line#/dev/}
echo "\$line" >'$work/login.tty'
python3 '$work/login.py' /run/utmp \$\$ "\$line" root -
python3 '$work/login.py' /run/utmp \$\$ pts/88 root 10.0.0.8
tmux -L '$socket' -f /dev/null new-session -d -x 80 -y 20 "bash '$work/pane.sh'"
tmux -L '$socket' display -p '#{pid}' >'$work/tmux.pid'
tmux -L '$socket' new-window -d 'exec sleep 60'
touch '$work/window.ready'
for _ in \$(seq 100); do [ -e '$work/pane.status' ] && break; sleep 0.1; done
bash '$work/run.sh' login
SCREENDIR='$work/screens' screen -S kvpanes -c /dev/null bash '$work/window.sh'
tmux -L '$socket' kill-server
EOF

cat >"$work/namespace.sh" <<EOF
set -euo pipefail
mount -t tmpfs -o mode=755 kelvoran-panes-run /run
install -m 664 -g utmp /dev/null /run/utmp
mkdir -m 700 '$work/screens'
TERM=xterm timeout 60 script -qec "bash '$work/login.sh'" /dev/null </dev/null >/dev/null
EOF
unshare -m bash "$work/namespace.sh" || fail "the runs could not be made"
for name in login pane window; do
  [ -f "$work/$name.status" ] || fail "the $name run did not happen"
done

# The records are the real programs': tmux's panes and screen's window are there as they wrote
# them.
records=$(python3 "$work/records.py" "$work/utmp")
pane_line=$(sed 's|^/dev/||' "$work/pane.tty")
window_line=$(sed 's|^/dev/||' "$work/window.tty")
login_line=$(cat "$work/login.tty")
grep -qE "^7 [0-9]+ $pane_line root tmux\([0-9]+\)\.%0$" <<<"$records" ||
  fail "tmux wrote no record of its pane"
grep -qE "^7 [0-9]+ $window_line root :$login_line:S\.0$" <<<"$records" ||
  fail "screen wrote no record of its window"

report=(
  "Root, you are logged on at 1 other station:"
  ""
  "    from 10.0.0.8: pts/88"
)
check_report() {  # NAME
  [ "$(cat "$work/$1.status")" = 1 ] ||
    fail "$1: status $(cat "$work/$1.status"), standard error: $(cat "$work/$1.err")"
  [ "$(tr -d '\r' <"$work/$1.out" | head -3)" = "$(printf '%s\n' "${report[@]}")" ] ||
    fail "$1: the report is not of the one other login:"$'\n'"$(cat "$work/$1.out")"
}
check_report login
check_report window
[ "$(cat "$work/pane.status")" = 255 ] ||
  fail "pane: status $(cat "$work/pane.status"):"$'\n'"$(cat "$work/pane.out")"
grep -qxE "kelvoran: /dev/$pane_line is a terminal multiplexer's pane \(tmux\([0-9]+\)\.%0\), and the login it was started from cannot be known \(/var/run/utmp\)" \
  "$work/pane.err" || fail "pane: standard error: $(cat "$work/pane.err")"
echo "panes_test: all passed"
