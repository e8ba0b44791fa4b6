#!/usr/bin/env bash
# kelvoran reads logind's state files itself, as logind's own client library (sd-login in
# libsystemd) reads them. This test holds the two together on this machine's library: in a
# private mount namespace a tmpfs over /run/systemd holds session records of every form the
# reading has rules for (quotes, backslashes, comments, blanks, keys given twice, CR line ends,
# a NUL, text that is not UTF-8, odd ids, FIFOs, links, hidden and backup files), and
# kelvoran_logind_reference compares every value and the sessions that count. Then the
# session of a process by its control group: for a table of /proc/PID/cgroup texts put over
# the process's own (and over the first process's, whose group is the root of what a
# container sees), both answers compared.
# Where a private mount namespace cannot be made, the test says so and is skipped.
# Usage: logind_reference_test.sh KELVORAN_LOGIND_REFERENCE
set -euo pipefail

reference=$(realpath "$1")
source "$(dirname "$0")/logind_records.sh"
if ! logind_namespace; then
  echo "$no_namespace: skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/namespace.sh" <<'EOF'
set -uo pipefail
reference=$1 work=$2 records=$3
failed=0
source "$records"
mount_logind_run
cd /run/systemd/sessions
open='UID=1000\nCLASS=user\nSTATE=active\n'
# record ID PRINTF-FORMAT: a session's state file, its bytes as printf makes them.
record() { printf "$2" >"$1"; }
record 1 "# This is private data. Do not parse.\n${open}TTY=tty1\nREMOTE=0\n"
record 2 "${open}TTY=/dev/pts/2\nREMOTE=1\nREMOTE_HOST=10.0.0.7\n"
record 3 "${open}TTY=pts/3\nREMOTE=yes\nREMOTE_HOST=laptop.example.org\n"
record 4 "${open}REMOTE=TRUE\nREMOTE_HOST=2001:db8::7\n"
record 5 "${open}REMOTE=maybe\nREMOTE_HOST=10.0.0.9\n"
record 6 "${open}REMOTE=on\nREMOTE_HOST=  spaced host  \n"
record 7 "${open}TTY=\"pts/7\"\nREMOTE=1\nREMOTE_HOST='it''s \\\\ \"q\"'\n"
record 8 "${open}TTY=\"a\\\\\"b\\\\\\\\c\\\\\$d\\\\xe\"\nREMOTE=1\nREMOTE_HOST=h\\\\ o\\\\s\\\\t\n"
record 9 "${open}TTY=pts/9 \\\\\nx\nREMOTE=1\nREMOTE_HOST=\"two\nlines\"\n"
record 10 "UID=1000\rCLASS=user\rSTATE=online\rTTY=tty10\r"
record 11 "${open}#TTY=commented\n;TTY=also\n  # TTY=indented\nTTY=tty11\n# a \\\\\nTTY=joined\n"
record 12 "${open}TTY=first\nTTY=second\nTTY=\n"
record 13 "${open}TTY=tty13\0\nTTY=after-nul\n"
record 14 "${open}TTY=j\303\266rg\n"
record 15 "${open}TTY=tty15\nSERVICE=\377\n"
record 16 "${open}TTY=\300\257\n"
record 17 "${open}TTY=\355\240\200\n"
record 18 "${open}TTY=\357\277\276\n"
record 19 "${open}TTY=\364\220\200\200\n"
record 20 "${open}\303(=1\nTTY=tty20\n"
record 21 "${open}# \377\nTTY=tty21\n"
record 22 "  UID  =  1000  \n CLASS = user \nSTATE=active\nTTY  =  tty22  \n"
record 23 "UID= 1000\nCLASS=user\nSTATE=active\n"
record 24 "UID='1000 '\nCLASS=user\nSTATE=active\n"
record 25 "UID=+1000\nCLASS=user\nSTATE=active\n"
record 26 "UID=01000\nCLASS=user\nSTATE=active\n"
record 27 "UID=65535\nCLASS=user\nSTATE=active\n"
record 28 "UID=4294967295\nCLASS=user\nSTATE=active\n"
record 29 "UID=4294967296\nCLASS=user\nSTATE=active\n"
record 30 "UID=-0\nCLASS=user\nSTATE=active\n"
record 31 "UID=1000\nCLASS=user-early\nSTATE=online\n"
record 32 "UID=1000\nCLASS=greeter\nSTATE=online\n"
record 33 "UID=1000\nCLASS=user\nSTATE=closing\n"
record 34 "UID=1000\nCLASS=user\n"
record 35 "${open}TTY\nREMOTE_HOST\nTTY tty35\n=x\n"
record 36 "${open}TTY='' \"\" x\n"
record 37 "${open}TTY=$(printf '%0300d' 0)\nREMOTE=1\nREMOTE_HOST=$(printf 'h%.0s' {1..300})\n"
record c1 "${open}TTY=ttyc1\n"
record .38 "${open}"
record 39~ "${open}"
record 40.dpkg-old "${open}"
record a_b "${open}"
record a-b "${open}"
mkfifo 1.ref 2.ref 41
ln -s 1 42
ln -s none 43
mkdir 44
"$reference" sessions || failed=1

# The session of a process: CGROUP-TEXT INIT-TEXT, put over /proc/PID/cgroup of the process
# and of the first process.
printf '0::/\n' >"$work/init"
if ! bash -c 'mount --bind "$0" /proc/1/cgroup' "$work/init" 2>/dev/null ||
  ! bash -c 'mount --bind "$0" /proc/$$/cgroup' "$work/init" 2>/dev/null; then
  echo "(a process's control group cannot be set here: the process cases are not compared)"
  exit $failed
fi
process() {
  printf "$1" >"$work/own"
  printf "$2" >"$work/init"
  mount --bind "$work/init" /proc/1/cgroup
  bash -c 'mount --bind "$0" /proc/$$/cgroup && exec "$1" process' "$work/own" "$reference" ||
    failed=1
  umount /proc/1/cgroup
}
both() {  # PATH INIT-PATH: the same path in systemd's named hierarchy and the unified one
  process "1:name=systemd:$1\n0::$1\n" "1:name=systemd:$2\n0::$2\n"
}
both /user.slice/user-1000.slice/session-3.scope /init.scope
both /user.slice/user-1000.slice/session-c2.scope/sub /init.scope
both /user.slice/user-0.slice/session-9.scope /
both /session-4.scope /
both /user.slice/_session-5.scope /
both /machine.slice/box.scope/user.slice/user-1.slice/session-6.scope /machine.slice/box.scope/init.scope
both /machine.slice/box.scope/user.slice/user-1.slice/session-6.scope /machine.slice/other.scope/init.scope
both /user.slice/user-1000.slice/user@1000.service/app.slice/tmux.scope /init.scope
both /system.slice/ssh.service /init.scope
both / /
both /user.slice/session-.scope /
both /user.slice/session-3_4.scope /
both /user.slice/session-3.slice /
both /user.slice//session-7.scope /
both //session-8.scope /
exit $failed
EOF

"${namespace[@]}" bash "$work/namespace.sh" "$reference" "$work" \
  "$(realpath "$(dirname "$0")")/logind_records.sh" >"$work/out" 2>&1 || {
  cat "$work/out" >&2
  echo "FAIL: kelvoran's reading of logind's records differs from sd-login's" >&2
  exit 1
}
cases=$(grep -c '^agreed' "$work/out" || true)
echo "logind_reference_test: $cases comparisons passed, 0 failed"
