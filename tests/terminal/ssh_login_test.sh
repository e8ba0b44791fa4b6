#!/usr/bin/env bash
# The README's recipe for a Linux server, on a real sshd: the /etc/profile.d file exactly as the
# README gives it, two ssh logins of one user with a pseudo-terminal each (ssh -tt, key
# authentication), and kelvoran with no site file. The first login shows nothing; the second
# shows the first, from its address, with the reminder and no keystroke prompt; neither waits
# (each reaches the user's own ~/.profile with no key typed).
# Everything is private to the test: a mount namespace in which /run (the utmp file, sshd's
# folder), /var/log (wtmp, lastlog), /etc/profile.d and /usr/local/bin are the test's own; an
# sshd with its own configuration, host key and port on 127.0.0.1; a user of its own. All of it
# is stopped and removed at the end, also when the test fails.
# Where sshd, root or a private mount namespace is missing, the test says so and is skipped.
# Usage: ssh_login_test.sh KELVORAN
set -euo pipefail

kelvoran=$(realpath "$1")
readme=$(cd "$(dirname "$0")/../.." && pwd)/README.md
skip() {
  echo "$*: skipped"
  exit 77
}
[ -x /usr/sbin/sshd ] || skip "sshd is not installed"
for tool in ssh ssh-keygen unshare mount useradd userdel python3; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
[ "$(id -u)" -eq 0 ] || skip "a user of the test's own and a private /run need root"
unshare -m true 2>/dev/null || skip "a private mount namespace is not allowed here (unshare -m)"

work=$(mktemp -d /tmp/kelvoran-ssh.XXXXXX)
chmod 755 "$work"
user=kvssh$$r$RANDOM
made_user=0
cleanup() {
  local pid
  for pid in $(cat "$work"/*.pid 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  if ((made_user)); then
    # The user's last processes end with their sshd; then the user goes.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      userdel "$user" 2>/dev/null && break
      sleep 0.5
    done
    id "$user" >/dev/null 2>&1 && userdel -f "$user" 2>/dev/null || true
  fi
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
mkdir "$work/profile.d" "$work/bin" "$work/home"
cp -a /etc/profile.d/. "$work/profile.d/"
cp "$work/kelvoran.sh" "$work/profile.d/kelvoran.sh"
cp "$kelvoran" "$work/bin/kelvoran"
chmod 755 "$work/bin/kelvoran"

useradd -M -d "$work/home" -s /bin/bash "$user"
made_user=1
usermod -p '*' "$user"  # no password, and not locked: keys only
# The user's own login file runs after /etc/profile.d: the login got there without a key.
echo 'echo KELVORAN-LOGIN-DONE' >"$work/home/.profile"
chown -R "$user:" "$work/home"

ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
chmod 644 "$work/authorized_keys"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
AllowUsers $user
PermitRootLogin no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
UseDNS no
PrintMotd no
PrintLastLog no
EOF

# In the namespace: the private folders, sshd, then the two logins.
cat >"$work/namespace.sh" <<EOF
set -euo pipefail
mount -t tmpfs -o mode=755 kelvoran-ssh-run /run
mkdir -m 755 /run/sshd
install -m 664 /dev/null /run/utmp
mount -t tmpfs -o mode=755 kelvoran-ssh-log /var/log
mount --bind '$work/profile.d' /etc/profile.d
mount --bind '$work/bin' /usr/local/bin
/usr/sbin/sshd -D -e -f '$work/sshd_config' 2>'$work/sshd.log' &
echo \$! >'$work/sshd.pid'
for _ in \$(seq 100); do
  grep -q 'Server listening' '$work/sshd.log' && break
  sleep 0.1
done
bash '$work/logins.sh'
EOF

# The logins: each one's keyboard a FIFO that stays open and silent, its screen a file.
cat >"$work/logins.sh" <<EOF
set -uo pipefail
login() {  # NAME
  mkfifo '$work/'\$1.keys
  ssh -tt -F /dev/null -i '$work/client_key' -p $port -o BatchMode=yes -o LogLevel=ERROR \
    -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \
    -o GlobalKnownHostsFile=/dev/null $user@127.0.0.1 \
    <'$work/'\$1.keys >'$work/'\$1.screen 2>'$work/'\$1.err &
  echo \$! >'$work/'\$1.pid
}
logged_in() {  # NAME: waits up to 30 s for the user's ~/.profile
  for _ in \$(seq 300); do
    grep -q '^KELVORAN-LOGIN-DONE' '$work/'\$1.screen 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
login first
exec 3>'$work/first.keys'
logged_in first || { echo "the first login did not get through its profile" >&2; exit 1; }
login second
exec 4>'$work/second.keys'
logged_in second || { echo "the second login did not get through its profile" >&2; exit 1; }
echo exit >&4
exec 4>&-
echo exit >&3
exec 3>&-
for name in second first; do
  pid=\$(cat '$work/'\$name.pid)
  for _ in \$(seq 100); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
done
kill \$(cat '$work/sshd.pid') 2>/dev/null || true
EOF

unshare -m bash "$work/namespace.sh" ||
  fail "the logins did not happen: $(cat "$work"/*.err "$work/sshd.log" 2>/dev/null)"

# What each login showed before the user's ~/.profile ran, with the terminal's CRs gone.
shown() { tr -d '\r' <"$work/$1.screen" | sed '/^KELVORAN-LOGIN-DONE/,$d'; }

first=$(shown first)
[ -z "$(tr -d '[:space:]' <<<"$first")" ] || fail "the first login showed:"$'\n'"$first"

second=$(shown second)
name=${user^}
grep -qxF "$name, you are logged on at 1 other station:" <<<"$second" &&
  grep -qxF "    from 127.0.0.1" <<<"$second" &&
  grep -qxE "     Login time: (Today|Yesterday) at [0-9]+:[0-9]{2} (am|pm)" <<<"$second" &&
  grep -qxF "Please remember to log off the other station before leaving." <<<"$second" ||
  fail "the second login did not show the first:"$'\n'"$second"
grep -q 'Press any key' <<<"$second" && fail "the second login showed a keystroke prompt"

echo "ssh_login_test: 2 passed, 0 failed"
