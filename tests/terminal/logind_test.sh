#!/usr/bin/env bash
# The host's login sessions as systemd-logind gives them through libsystemd's sd-login and its
# bus: in a private mount namespace, a tmpfs over /run holds session, seat and user records of
# the shape logind writes (with the FIFOs it keeps beside the sessions), which sd-login reads,
# and a system bus on which a stand-in for logind serves each session's Timestamp; the users'
# names come from the name service (nss_wrapper with a password file of the test's). kelvoran
# runs with no site file on a pseudo-terminal of its own (script) whose session is one of them;
# the report's names and login times are those the library and the bus gave.
# The table: active, online and closing sessions; classes user, user-early (root's logins),
# greeter, manager and background; remote over IPv4, over IPv6 and with a host
# name; a session with no terminal; two seats; another user. The report, the connections
# VERBOSE shows and the count are exact, with this terminal's own session of the class user
# and of its variants user-early and user-light; with its own session closing the workstation
# is not logged in and standard error says why. With no terminal (setsid), a run that belongs to
# its session (its control group, which the test puts over /proc/PID/cgroup) finds it, and a
# run that belongs to none says so; so does a run in a tmux pane started from the login, whose
# terminal no session records (the pane is no session: logind never counts it). The overview
# (--all-users) lists joe's stations and not ann.
# Where a private mount namespace cannot be made, the test says so and is skipped.
# Usage: logind_test.sh KELVORAN
set -euo pipefail

kelvoran=$(realpath "$1")
source "$(dirname "$0")/logind_records.sh"
if ! logind_namespace "$kelvoran"; then
  echo "$no_namespace: skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# micros UTC-TIME: the time as logind's REALTIME, microseconds since the epoch.
micros() { echo "$(date -u -d "$1" +%s)000000"; }

# In the namespace: the records, then the runs on a terminal of their own.
cat >"$work/namespace.sh" <<EOF
set -euo pipefail
source '$(realpath "$(dirname "$0")")/logind_records.sh'
# Booted with systemd (system/), logind running (seats/, sessions/, users/), its bus, and the
# two users the name service knows.
mount_logind_run
trap stop_logind_bus EXIT
# The users first: the bus, which checks who connects to it, knows them too, since the runs
# are theirs.
logind_users joe:1000 ann:1001 mallory:1002
start_logind_bus

# session ID KEY=VALUE...: a session's state file, and the FIFO logind keeps beside it.
session() {
  local id=\$1
  shift
  {
    echo "# This is private data. Do not parse."
    printf '%s\n' "\$@"
  } >"sessions/\$id"
  mkfifo "sessions/\$id.ref"
}
# The terminals of the sessions that are not this one are numbered far beyond the pseudo-
# terminals that this machine hands out, so that none of them is the runs' own.
common=(UID=1000 USER=joe IS_DISPLAY=0 SCOPE=session.scope LEADER=1)
session 3 "\${common[@]}" ACTIVE=0 STATE=online REMOTE=0 TYPE=tty CLASS=user SEAT=seat0 \
  TTY=tty1 VTNR=1 SERVICE=login REALTIME=$(micros "1993-03-19 07:30:00") MONOTONIC=1
session 4 "\${common[@]}" ACTIVE=1 STATE=active REMOTE=0 TYPE=wayland CLASS=user SEAT=seat1 \
  SERVICE=gdm-password REALTIME=$(micros "1993-03-20 09:00:00") MONOTONIC=2
session 5 "\${common[@]}" ACTIVE=0 STATE=online REMOTE=1 REMOTE_HOST=10.0.0.7 TYPE=tty \
  CLASS=user TTY=pts/4000 SERVICE=sshd REALTIME=$(micros "1993-03-20 12:00:00") MONOTONIC=3
session 6 "\${common[@]}" ACTIVE=0 STATE=active REMOTE=1 REMOTE_HOST=2001:db8::aa:bb:cc:dd \
  TYPE=tty CLASS=user TTY=/dev/pts/4100 SERVICE=sshd REALTIME=$(micros "1993-03-21 08:00:00") \
  MONOTONIC=4
session 7 "\${common[@]}" ACTIVE=0 STATE=online REMOTE=1 REMOTE_HOST=laptop.example.org \
  TYPE=tty CLASS=user TTY=pts/4200 SERVICE=sshd REALTIME=$(micros "1993-03-21 23:59:30") \
  MONOTONIC=5
# A variant of the class user: logind gives it to root's logins.
session 10 "\${common[@]}" ACTIVE=0 STATE=active REMOTE=0 TYPE=tty CLASS=user-early TTY=tty5 \
  VTNR=5 SERVICE=login REALTIME=$(micros "1993-03-22 07:00:00") MONOTONIC=9
# Sessions of joe that do not count: one closing, a greeter, the user's service manager, a
# cron job.
session 8 "\${common[@]}" ACTIVE=0 STATE=closing REMOTE=1 REMOTE_HOST=10.0.0.9 TYPE=tty \
  CLASS=user TTY=pts/4300 SERVICE=sshd REALTIME=$(micros "1993-03-18 09:00:00") MONOTONIC=6
session c1 "\${common[@]}" ACTIVE=0 STATE=online REMOTE=0 TYPE=wayland CLASS=greeter \
  SEAT=seat0 TTY=tty2 VTNR=2 SERVICE=gdm-launch-environment \
  REALTIME=$(micros "1993-03-17 09:00:00") MONOTONIC=7
session c2 "\${common[@]}" ACTIVE=0 STATE=online REMOTE=0 TYPE=unspecified CLASS=manager \
  SERVICE=systemd-user REALTIME=$(micros "1993-03-16 09:00:00") MONOTONIC=8
session c3 "\${common[@]}" ACTIVE=0 STATE=online REMOTE=0 TYPE=unspecified CLASS=background \
  SERVICE=crond REALTIME=$(micros "1993-03-14 09:00:00") MONOTONIC=11
# Another user's session.
session 9 UID=1001 USER=ann IS_DISPLAY=0 ACTIVE=1 STATE=active REMOTE=1 REMOTE_HOST=10.9.9.9 \
  TYPE=tty CLASS=user TTY=pts/4400 SERVICE=sshd REALTIME=$(micros "1993-03-15 09:00:00")

printf '%s\n' IS_SEAT0=1 CAN_MULTI_SESSION=1 CAN_TTY=1 CAN_GRAPHICAL=1 ACTIVE=3 ACTIVE_UID=1000 \
  SESSIONS="3 c1" UIDS="1000 1000" >seats/seat0
printf '%s\n' IS_SEAT0=0 CAN_MULTI_SESSION=1 CAN_TTY=0 CAN_GRAPHICAL=1 ACTIVE=4 ACTIVE_UID=1000 \
  SESSIONS=4 UIDS=1000 >seats/seat1
printf '%s\n' NAME=joe STATE=active RUNTIME=/run/user/1000 SERVICE=user@1000.service \
  DISPLAY=4 REALTIME=$(micros "1993-03-16 09:00:00") SESSIONS="2 3 4 5 6 7 8 10 c1 c2 c3" \
  SEATS="seat0 seat1" ACTIVE_SESSIONS="2 4 6 10" ONLINE_SESSIONS="3 5 7 c1 c2 c3" \
  ACTIVE_SEATS=seat1 ONLINE_SEATS=seat0 >users/1000
printf '%s\n' NAME=ann STATE=active RUNTIME=/run/user/1001 SESSIONS=9 ACTIVE_SESSIONS=9 \
  >users/1001

# The control group file that the runs see in place of their own: logind's session of a
# process is the scope of its control group. Where it cannot be put over /proc here, the runs
# keep their own and the cases that need another are left out.
printf '1:name=systemd:/\n0::/\n' >'$work/cgroup'
if bash -c 'mount --bind "\$0" /proc/\$\$/cgroup' '$work/cgroup' 2>/dev/null; then
  touch '$work/cgroups'
fi

script -qec "bash '$work/terminal.sh'" /dev/null </dev/null >/dev/null
EOF

# A run in a tmux pane started from this login: a terminal that no session of logind's records,
# in the login's control group.
cat >"$work/pane.sh" <<EOF
cd /
env -u KELVORAN_SITE TZ=UTC0 bash -c 'mount --bind "\$0" /proc/\$\$/cgroup && exec "\$@"' \
  '$work/cgroup' setpriv --reuid=1000 --regid=1000 --clear-groups '$kelvoran' Q \
  >'$work/pane.out' 2>'$work/pane.err'
echo \$? >'$work/pane.tmp'
mv '$work/pane.tmp' '$work/pane.status'
EOF

# On the terminal: the workstation's own session, on this terminal, then the runs.
cat >"$work/terminal.sh" <<EOF
set -u
cd /
own_tty=\$(tty)
echo "\$own_tty" >'$work/tty'
own() {  # STATE CLASS
  printf '%s\n' "# This is private data. Do not parse." UID=1000 USER=joe ACTIVE=1 \
    STATE=\$1 REMOTE=0 TYPE=tty CLASS=\$2 TTY=\$own_tty SERVICE=login \
    REALTIME=$(micros "1993-03-22 08:01:15") >/run/systemd/sessions/2
}
# in_session ID: the runs belong to logind's session ID (none: to no session).
in_session() {
  local scope=/
  [ -z "\$1" ] || scope=/user.slice/user-1000.slice/session-\$1.scope
  printf '1:name=systemd:%s\n0::%s\n' "\$scope" "\$scope" >'$work/cgroup'
}
# The runs are joe's, the user id of the records: the workstation's user is the one the
# process runs as.
run() {  # NAME WORD...
  local name=\$1
  shift
  set -- setpriv --reuid=1000 --regid=1000 --clear-groups '$kelvoran' "\$@"
  if [ -e '$work/cgroups' ]; then
    set -- bash -c 'mount --bind "\$0" /proc/\$\$/cgroup && exec "\$@"' '$work/cgroup' "\$@"
  fi
  env -u KELVORAN_SITE TZ=UTC0 \${detach:-} "\$@" >'$work/'\$name.out 2>'$work/'\$name.err
  echo \$? >'$work/'\$name.status
}
in_session ""
own active user
run report
own active user-early
run verbose VERBOSE Q
own active user-light
run light Q
# The overview, with no terminal: every user at more than one station, this one's included.
own active user
detach="setsid -w" run overview --all-users --output=json
own closing user
run closing
# With no terminal (setsid), the workstation is the session that the process belongs to.
if [ -e '$work/cgroups' ]; then
  own active user
  detach="setsid -w"
  in_session 2
  run detached
  run detached_traced --trace
  in_session ""
  run detached_nowhere
  detach=""
  if command -v tmux >/dev/null 2>&1; then
    in_session 2
    TERM=xterm tmux -L kelvoran-logind-\$\$ -f /dev/null new-session -d "bash '$work/pane.sh'"
    for _ in \$(seq 100); do [ -e '$work/pane.status' ] && break; sleep 0.1; done
    tmux -L kelvoran-logind-\$\$ kill-server 2>/dev/null || true
  fi
fi
# Another user's 300 sessions, listed before joe's: none of joe's is pushed out for them.
for n in \$(seq 1000 1299); do
  printf '%s\n' "# This is private data. Do not parse." UID=1002 USER=mallory ACTIVE=0 \
    STATE=online REMOTE=0 TYPE=tty CLASS=user TTY=pts/\$((n + 4000)) SERVICE=sshd \
    REALTIME=$(micros "1993-03-22 09:00:00") >/run/systemd/sessions/\$n
done
own active user
in_session ""
run crowd
rm -f /run/systemd/sessions/1[0-2][0-9][0-9]
# Which libraries the help screen and a run on the sessions load (the loader's own account).
LD_DEBUG=libs '$kelvoran' H </dev/null >/dev/null 2>'$work/help.libs'
LD_DEBUG=libs '$kelvoran' Q </dev/null >/dev/null 2>'$work/run.libs'
# logind's bus with no logind on it, then libsystemd that cannot be loaded.
own active user
kill "\$(cat /run/dbus/login1.pid)" && rm /run/dbus/login1.pid
run nobus
library=\$(ldconfig -p | sed -n 's/^[[:space:]]*libsystemd\.so\.0 .*=> //p' | head -n 1)
if [ -n "\$library" ] && mount --bind /dev/null "\$library"; then
  run nolibrary
fi
EOF

"${namespace[@]}" bash "$work/namespace.sh" || fail "the namespace could not be set up"
[ -s "$work/tty" ] || fail "the runs had no terminal"
own_tty=$(cat "$work/tty")

# expect NAME STATUS LINE...: the run's status, and its standard output the lines with CR LF.
expect() {
  local name=$1 status=$2
  shift 2
  [ -f "$work/$name.status" ] || fail "$name: kelvoran did not run"
  [ "$(cat "$work/$name.status")" = "$status" ] ||
    fail "$name: status $(cat "$work/$name.status"), stderr: $(cat "$work/$name.err")"
  [ "$(od -c <"$work/$name.out")" = "$(printf '%s\r\n' "$@" | od -c)" ] ||
    fail "$name: output differs:"$'\n'"$(cat -A "$work/$name.out")"
}

# 1. The six sessions of joe that count besides this one, oldest first, described.
report=(
  "Joe, you are logged on at 6 other stations:"
  ""
  "  1 tty1"
  "     Login time: Friday, March 19, 1993 at 7:30 am"
  ""
  "  2 no terminal"
  "     Login time: Saturday, March 20, 1993 at 9:00 am"
  ""
  "  3 from 10.0.0.7: pts/4000"
  "     Login time: Saturday, March 20, 1993 at 12:00 pm"
  ""
  "  4 from 2001:db8::aa:bb:cc:dd: pts/4100"
  "     Login time: Sunday, March 21, 1993 at 8:00 am"
  ""
  "  5 from laptop.example.org: pts/4200"
  "     Login time: Sunday, March 21, 1993 at 11:59 pm"
  ""
  "  6 tty5"
  "     Login time: Monday, March 22, 1993 at 7:00 am"
  ""
)
expect report 1 "${report[@]}"
[ ! -s "$work/report.err" ] || fail "report: standard error: $(cat "$work/report.err")"

# 2. Their connections: the terminal's first six bytes for a local session and for one whose
#    remote host is a name (pts/4200: its first six bytes), the IPv4 address as the network, the IPv6 address's last
#    six bytes as the node, zero for the session with no terminal; the count as the status.
#    This terminal's own session is one of root's kind (user-early): it is the workstation.
expect verbose 6 \
  "Joe, you are logged on at 6 other stations:" \
  "" \
  "  1  Netwk: 00000000h   Node: 747479310000h tty1" \
  "     Login time: Friday, March 19, 1993 at 7:30 am" \
  "" \
  "  2  Netwk: 00000000h   Node: 000000000000h no terminal" \
  "     Login time: Saturday, March 20, 1993 at 9:00 am" \
  "" \
  "  3  Netwk: 0A000007h   Node: 000000000000h from 10.0.0.7: pts/4000" \
  "     Login time: Saturday, March 20, 1993 at 12:00 pm" \
  "" \
  "  4  Netwk: 00000000h   Node: 00BB00CC00DDh from 2001:db8::aa:bb:cc:dd: pts/4100" \
  "     Login time: Sunday, March 21, 1993 at 8:00 am" \
  "" \
  "  5  Netwk: 00000000h   Node: 7074732F3432h from laptop.example.org: pts/4200" \
  "     Login time: Sunday, March 21, 1993 at 11:59 pm" \
  "" \
  "  6  Netwk: 00000000h   Node: 747479350000h tty5" \
  "     Login time: Monday, March 22, 1993 at 7:00 am" \
  ""

# 3. This terminal's own session of the class user-light, which logind gives a system user's
#    login on a terminal: it is the workstation too.
expect light 6 "${report[@]}"

# 3b. The overview from no terminal: joe at his seven stations (this terminal's the latest),
#     oldest first; ann, at one, is not listed.
[ "$(cat "$work/overview.status")" = 1 ] || fail "overview: status $(cat "$work/overview.status")"
got=$(python3 -c 'import json, sys; o = json.load(open(sys.argv[1]))
print(o["count"], " ".join(u["user"] + ":" + "|".join(s["description"] for s in u["stations"]) for u in o["users"]))' \
  "$work/overview.out")
[ "$got" = "1 joe:tty1|no terminal|from 10.0.0.7: pts/4000|from 2001:db8::aa:bb:cc:dd: pts/4100|from laptop.example.org: pts/4200|tty5|${own_tty#/dev/}" ] ||
  fail "overview: $got"

# 4. This terminal's own session closing: it no longer counts, so nobody is logged on here.
expect closing 255 "Nobody at this station is logged on to a fileserver."
[ "$(cat "$work/closing.err")" = "kelvoran: no login session is recorded for $own_tty (systemd-logind)" ] ||
  fail "closing: standard error: $(cat -A "$work/closing.err")"

# 5. Where logind cannot say when a session began, or its library cannot be loaded: one line
#    that says so, and the status 255.
one_line_failure() {  # NAME TEXT
  [ -f "$work/$1.status" ] || return 0
  [ "$(cat "$work/$1.status")" = 255 ] || fail "$1: status $(cat "$work/$1.status")"
  [ "$(wc -l <"$work/$1.err")" = 1 ] && grep -qF "$2" "$work/$1.err" ||
    fail "$1: standard error: $(cat -A "$work/$1.err")"
  [ ! -s "$work/$1.out" ] || fail "$1: standard output: $(cat -A "$work/$1.out")"
}
[ -f "$work/nobus.status" ] || fail "nobus: kelvoran did not run"
one_line_failure nobus "kelvoran: systemd-logind does not say when its session "
[ -f "$work/nolibrary.status" ] || echo "logind_test: libsystemd cannot be hidden here: its absence not tried"
one_line_failure nolibrary "kelvoran: systemd-logind runs, but its library libsystemd.so.0 cannot be loaded ("

# 6. Another user's 300 sessions listed first: joe's are all there still, and standard error
#    says that other users' stations were left out.
expect crowd 1 "${report[@]}"
[ "$(cat "$work/crowd.err")" = "kelvoran: a file server lists at most 255 connections: other users' stations are left out first" ] ||
  fail "crowd: standard error: $(cat -A "$work/crowd.err")"

# 6. libsystemd is loaded for the sessions, and not for the help screen.
grep -q 'libsystemd\.so\.0' "$work/run.libs" || fail "a run on the sessions did not load libsystemd"
grep -q 'libsystemd' "$work/help.libs" && fail "the help screen loaded libsystemd"

# 7. Without a terminal, a process of this workstation's session still finds it by its control
#    group; one of no session finds none, and standard error says so.
if [ -e "$work/cgroups" ]; then
  expect detached 1 "${report[@]}"
  [ ! -s "$work/detached.err" ] || fail "detached: standard error: $(cat "$work/detached.err")"
  # The trace says which session was found, and how: by the process's own, not a terminal.
  expect detached_traced 1 "${report[@]}"
  grep -qE '^kelvoran: trace: sessions \[systemd-logind\] -> 8 connections; this process.s login session 2 is connection [0-9]+$' \
    "$work/detached_traced.err" ||
    fail "detached_traced: the sessions' trace line: $(grep 'trace: sessions' "$work/detached_traced.err")"
  expect detached_nowhere 255 "Nobody at this station is logged on to a fileserver."
  [ "$(cat "$work/detached_nowhere.err")" = "kelvoran: this process belongs to no login session and has no controlling terminal, so no session can be this workstation's" ] ||
    fail "detached_nowhere: standard error: $(cat -A "$work/detached_nowhere.err")"
  if [ -e "$work/pane.status" ]; then
    # 8. In a tmux pane started from this login: the login is the workstation, by its control
    #    group, though no session records the pane's terminal.
    expect pane 6 "${report[@]}"
    [ ! -s "$work/pane.err" ] || fail "pane: standard error: $(cat "$work/pane.err")"
    echo "logind_test: 8 passed, 0 failed"
  else
    echo "logind_test: 7 passed, 0 failed (tmux is not installed: the run in a pane not tried)"
  fi
else
  echo "logind_test: 6 passed, 0 failed (a process's control group cannot be set here: the run without a terminal not tried)"
fi
