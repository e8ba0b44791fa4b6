#!/usr/bin/env bash
# The README's recipe for a Linux server, on a real sshd, as a new user would meet it: the
# /etc/profile.d file exactly as the README gives it, ssh logins with a pseudo-terminal each
# (ssh -tt, key authentication, from 127.0.0.2 and 127.0.0.1 as from two machines), and
# kelvoran with no site file. Another local user (mallory) holds 255 sessions recorded before
# all of them. The rows:
# - the first login (from 127.0.0.2) shows nothing: mallory's sessions are no station of its;
# - the second (from 127.0.0.1) shows the first, from its address with its terminal, and the
#   line typed ahead into it before its prompt is run by the shell: the recipe never eats it;
# - a third from 127.0.0.2 is the first one's machine: it shows only the second, and its
#   typed-ahead line and `exit` end it by themselves;
# - `su - ANN` inside the second: ann's login shell shows ann's own other login (from
#   127.0.0.3), never the logins of the user whose terminal it is;
# - every login reaches the user's own ~/.profile without a key, and shows no keystroke prompt.
# Everything is private to the test: a mount namespace in which /run (the utmp file, sshd's
# folder), /var/log (wtmp, lastlog), /etc/profile.d and /usr/local/bin are the test's own; an
# sshd with its own configuration, host key and port on 127.0.0.1; two users of its own. All of
# it is stopped and removed at the end, also when the test fails, and no process of the test's
# users is left behind.
# Where sshd, root or a private mount namespace is missing, the test says so and is skipped.
# Usage: ssh_login_test.sh KELVORAN
set -euo pipefail

kelvoran=$(realpath "$1")
readme=$(cd "$(dirname "$0")/../.." && pwd)/README.md
skip() {
  echo "$*: skipped"
  exit 77
}
source "$(dirname "$0")/login_users.sh"
[ -x /usr/sbin/sshd ] || skip "sshd is not installed"
for tool in ssh ssh-keygen unshare mount useradd userdel chpasswd su python3; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
[ "$(id -u)" -eq 0 ] || skip "users of the test's own and a private /run need root"
unshare -m true 2>/dev/null || skip "a private mount namespace is not allowed here (unshare -m)"

work=$(mktemp -d /tmp/kelvoran-ssh.XXXXXX)
chmod 755 "$work"
user=kvssh$$r$RANDOM
ann=kvann$$r$RANDOM
made_users=()
cleanup() {
  local pid name
  for pid in $(cat "$work"/*.pid 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  for name in "${made_users[@]}"; do remove_login_user "$name"; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The README's file, as it stands: the "sh" block after the line that names it.
awk '/Save this as `\/etc\/profile.d\/kelvoran.sh`/ { named = 1 }
     named && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >"$work/kelvoran.sh"
grep -q kelvoran "$work/kelvoran.sh" || fail "the README gives no /etc/profile.d/kelvoran.sh"
mkdir "$work/profile.d" "$work/bin" "$work/home" "$work/ann"
cp -a /etc/profile.d/. "$work/profile.d/"
cp "$work/kelvoran.sh" "$work/profile.d/kelvoran.sh"
cp "$kelvoran" "$work/bin/kelvoran"
chmod 755 "$work/bin/kelvoran"

useradd -M -d "$work/home" -s /bin/bash "$user"
made_users+=("$user")
usermod -p '*' "$user"  # no password, and not locked: keys only
useradd -M -d "$work/ann" -s /bin/bash "$ann"
made_users+=("$ann")
ann_password=pw$RANDOM$RANDOM
echo "$ann:$ann_password" | chpasswd
# Each user's own login file runs after /etc/profile.d: the login got there without a key.
echo 'echo KELVORAN-LOGIN-DONE' >"$work/home/.profile"
echo 'echo KELVORAN-ANN-DONE' >"$work/ann/.profile"
chown -R "$user:" "$work/home"
chown -R "$ann:" "$work/ann"

sshd_files "$work" no "$user" "$ann"

# mallory's 255 sessions, each of a live process (the test's own sleep), an hour old, in glibc's
# utmpx layout (tests/support/write_utmp.py).
utmp_writer=$(cd "$(dirname "$0")/../support" && pwd)/write_utmp.py

# In the namespace: the private folders, mallory's sessions, sshd, then the logins.
cat >"$work/namespace.sh" <<EOF
set -euo pipefail
mount -t tmpfs -o mode=755 kelvoran-ssh-run /run
mkdir -m 755 /run/sshd
install -m 664 /dev/null /run/utmp
mount -t tmpfs -o mode=755 kelvoran-ssh-log /var/log
mount --bind '$work/profile.d' /etc/profile.d
mount --bind '$work/bin' /usr/local/bin
sleep 600 &
echo \$! >'$work/mallory.pid'
since=\$(date -u -d '1 hour ago' '+%Y-%m-%d %H:%M:%S')
records=()
for n in \$(seq 0 254); do
  records+=("user,\$(cat '$work/mallory.pid'),pts/\$((500 + n)),mallory,\$since,-")
done
python3 '$utmp_writer' /run/utmp "\${records[@]}"
[ "\$(stat -c %s /run/utmp)" -eq \$((255 * 384)) ] || { echo "FAIL: mallory's sessions are not in /run/utmp" >&2; exit 1; }
/usr/sbin/sshd -D -e -f '$work/sshd_config' 2>'$work/sshd.log' &
echo \$! >'$work/sshd.pid'
for _ in \$(seq 100); do
  grep -q 'Server listening' '$work/sshd.log' && break
  sleep 0.1
done
status=0
bash '$work/logins.sh' || status=\$?
# sshd ends once it has reaped the processes of every login, and is reaped here in turn.
for _ in \$(seq 100); do
  pgrep -P \$(cat '$work/sshd.pid') >/dev/null || break
  sleep 0.1
done
kill \$(cat '$work/sshd.pid') \$(cat '$work/mallory.pid') 2>/dev/null || true
wait
exit \$status
EOF

# The logins: each one's keyboard a FIFO that stays open, its screen a file.
cat >"$work/logins.sh" <<EOF
set -uo pipefail
login() {  # NAME USER FROM
  mkfifo '$work/'\$1.keys
  ssh -tt -F /dev/null -i '$work/client_key' -p $port -b \$3 -o BatchMode=yes -o LogLevel=ERROR \
    -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \
    -o GlobalKnownHostsFile=/dev/null \$2@127.0.0.1 \
    <'$work/'\$1.keys >'$work/'\$1.screen 2>'$work/'\$1.err &
  echo \$! >'$work/'\$1.pid
}
shows() {  # NAME TEXT: waits up to 30 s for TEXT on the login's screen
  for _ in \$(seq 300); do
    grep -qF "\$2" '$work/'\$1.screen 2>/dev/null && return 0
    sleep 0.1
  done
  echo "\$1 did not show \$2" >&2
  return 1
}
ends() {  # NAME: waits up to 30 s for the login's ssh to end
  local pid=\$(cat '$work/'\$1.pid)
  for _ in \$(seq 300); do kill -0 \$pid 2>/dev/null || return 0; sleep 0.1; done
  echo "\$1 did not end" >&2
  return 1
}
ok=0
login annother $ann 127.0.0.3
exec 3>'$work/annother.keys'
shows annother KELVORAN-ANN-DONE || ok=1
login first $user 127.0.0.2
exec 4>'$work/first.keys'
shows first KELVORAN-LOGIN-DONE || ok=1
# Typed ahead, before the login's prompt: a line for the shell.
login second $user 127.0.0.1
exec 5>'$work/second.keys'
echo 'echo TYPED-SECOND-\$((6 * 7))' >&5
shows second KELVORAN-LOGIN-DONE || ok=1
shows second TYPED-SECOND-42 || ok=1
# A script piping commands into ssh -tt: its exit ends the login, with its keyboard still open.
login third $user 127.0.0.2
exec 6>'$work/third.keys'
printf '%s\n' 'echo TYPED-THIRD-\$((6 * 7))' exit >&6
ends third || ok=1
exec 6>&-
# su to ann inside the second login: her login shell runs the recipe as her.
echo "su - $ann" >&5
shows second Password: || ok=1
echo '$ann_password' >&5
shows second KELVORAN-ANN-DONE || ok=1
echo exit >&5
echo exit >&5
exec 5>&-
echo exit >&4
exec 4>&-
echo exit >&3
exec 3>&-
for name in second first annother; do ends \$name || ok=1; done
exit \$ok
EOF

unshare -m bash "$work/namespace.sh" ||
  fail "the logins did not all happen: $(cat "$work"/*.err "$work/sshd.log" 2>/dev/null)"$'\n'"$(cat "$work/second.screen")"

# A login's screen as lines: the terminal's CRs and the shell's mode switches (bracketed paste)
# gone.
screen_of() { tr -d '\r' <"$work/$1.screen" | sed 's/\x1b\[?[0-9;]*[a-zA-Z]//g'; }

# Before the user's ~/.profile ran, the first logins of each user showed nothing.
for name in annother first; do
  text=$(screen_of "$name" | sed '/^KELVORAN-.*-DONE/,$d')
  [ -z "$(tr -d '[:space:]' <<<"$text")" ] || fail "the $name login showed:"$'\n'"$text"
done

# A report of one other station from a machine, with its terminal.
one_other() {  # TEXT NAME FROM
  grep -qxF "$2, you are logged on at 1 other station:" <<<"$1" &&
    grep -qxE "    from $3: pts/[0-9]+" <<<"$1" &&
    grep -qxE "     Login time: (Today|Yesterday) at [0-9]+:[0-9]{2} (am|pm)" <<<"$1" &&
    grep -qxF "Please remember to log off the other station before leaving." <<<"$1"
}
second=$(screen_of second | sed '/^KELVORAN-LOGIN-DONE/,$d')
one_other "$second" "${user^}" '127\.0\.0\.2' ||
  fail "the second login did not show the first:"$'\n'"$second"
grep -q 'Press any key' <<<"$second" && fail "the second login showed a keystroke prompt"
grep -qx 'TYPED-SECOND-42' <(screen_of second) ||
  fail "the line typed ahead into the second login was not run"

third=$(screen_of third)
one_other "$(sed '/^KELVORAN-LOGIN-DONE/,$d' <<<"$third")" "${user^}" '127\.0\.0\.1' ||
  fail "the third login did not show the second alone:"$'\n'"$third"
grep -qx 'TYPED-THIRD-42' <<<"$third" || fail "the line typed ahead into the third login was not run"

ann_shown=$(screen_of second | sed -n '/^Password:/,/^KELVORAN-ANN-DONE/p')
one_other "$ann_shown" "${ann^}" '127\.0\.0\.3' ||
  fail "su - $ann did not show ann's other login alone:"$'\n'"$ann_shown"

# The users' processes are gone once the last of them has been reaped.
for name in "$user" "$ann"; do
  for _ in $(seq 100); do
    pgrep -u "$name" >/dev/null || break
    sleep 0.1
  done
  ! pgrep -u "$name" >/dev/null ||
    fail "processes of $name were left behind: $(ps -o pid,ppid,stat,args -u "$name")"
done
echo "ssh_login_test: all passed"
