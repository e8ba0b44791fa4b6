#!/usr/bin/env bash
# docs/pam.md's recipes on a real sshd with PAM: its three account lines, exactly as the document
# gives them (the program's path and the exempt group's name made the test's own), in sshd's PAM
# file, and logins over ssh from two source addresses of the loopback (ssh -b 127.0.0.2 and
# -b 127.0.0.3). In turn: a user's first login and a second one from the same machine are
# admitted; from the second machine refused, with the reason shown by ssh and one line in the
# system log; another user admitted; a member of the exempt group admitted from the second
# machine. Then the overview, from a process with no terminal, lists the exempt user (logins
# from two addresses) and not the first user (two windows from one). Last, each form of the
# recipe with the program failing (the sessions cannot be read) and missing: fail-closed
# refuses, fail-open admits, and a failure is a line in the system log. The README's lines are
# held to the document's, and what the README shows to what the overview and ssh showed.
# Everything is private to the test: a mount namespace in which /run (the utmp file, sshd's
# folder), /var/log, /dev/log (a listener of the test's own), sshd's PAM file and
# /usr/local/bin are the test's own; an sshd with its own configuration, host key and port on
# 127.0.0.1; users and a group of its own. All of it is stopped and removed at the end, also
# when the test fails. Where sshd, PAM's modules, root or a private mount namespace is missing,
# the test says so and is skipped.
# Usage: pam_login_test.sh KELVORAN
set -euo pipefail

kelvoran=$(realpath "$1")
pam_doc=$(cd "$(dirname "$0")/../.." && pwd)/docs/pam.md
skip() {
  echo "$*: skipped"
  exit 77
}
source "$(dirname "$0")/login_users.sh"
[ -x /usr/sbin/sshd ] || skip "sshd is not installed"
[ -f /etc/pam.d/sshd ] || skip "sshd has no PAM file"
for tool in ssh ssh-keygen unshare mount useradd userdel groupadd groupdel python3; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
[ "$(id -u)" -eq 0 ] || skip "users of the test's own and a private /run need root"
unshare -m true 2>/dev/null || skip "a private mount namespace is not allowed here (unshare -m)"
modules=$(dirname "$(find /lib /usr/lib -name pam_exec.so -path '*security*' 2>/dev/null | head -1)")
[ -f "$modules/pam_exec.so" ] && [ -f "$modules/pam_succeed_if.so" ] ||
  skip "pam_exec or pam_succeed_if is not installed"

work=$(mktemp -d /tmp/kelvoran-pam.XXXXXX)
chmod 755 "$work"
tag=$$r$RANDOM
ann=kvpa$tag
bob=kvpb$tag
carol=kvpc$tag
dave=kvpd$tag
exempt=kvpx$tag
users=()
made_group=0
cleanup() {
  local pid user
  for pid in $(cat "$work"/*.pid 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  for user in "${users[@]}"; do remove_login_user "$user"; done
  ((made_group)) && groupdel "$exempt" 2>/dev/null || true
  [ -n "${KELVORAN_KEEP:-}" ] && cp -r "$work" "$KELVORAN_KEEP"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The document's recipes: the account lines of each form, and the fail-open wrapper.
recipe() {  # N: the N-th block of account lines in docs/pam.md
  awk -v n="$1" '/^```$/ && !inside { block++; inside = 1; next }
                 /^```/ && !inside { inside = 2; next }
                 /^```$/ && inside { inside = 0; next }
                 inside == 1 && block == n' "$pam_doc" | grep '^account '
}
closed=$(recipe 1)
open=$(recipe 4)
[ "$(wc -l <<<"$closed")" -eq 3 ] && [ "$(wc -l <<<"$open")" -eq 3 ] ||
  fail "docs/pam.md gives no two recipes of three account lines:"$'\n'"$closed"$'\n'"$open"
awk '/^# \/usr\/local\/sbin\/kelvoran-pam/ { inside = 1; print "#!/bin/sh" } inside && /^```$/ { exit }
     inside { print }' "$pam_doc" >"$work/kelvoran-pam"
grep -q -- '--pam' "$work/kelvoran-pam" || fail "docs/pam.md gives no wrapper"

mkdir "$work/bin" "$work/home" "$work/sbin"
cp "$kelvoran" "$work/bin/kelvoran"
chmod 755 "$work/bin/kelvoran"
sed 's#/usr/bin/kelvoran#/usr/local/bin/kelvoran#' "$work/kelvoran-pam" >"$work/bin/kelvoran-pam"
chmod 755 "$work/bin/kelvoran-pam"
# sshd's PAM file: its own, with the recipe's lines before the account include, the program
# where the test puts it and the exempt group the test's own.
form() {  # closed|open
  local lines
  lines=$([ "$1" = closed ] && echo "$closed" || echo "$open")
  lines=$(sed -e "s#/usr/bin/kelvoran#/usr/local/bin/kelvoran#" \
    -e "s#/usr/local/sbin/kelvoran-pam#/usr/local/bin/kelvoran-pam#" \
    -e "s#kelvoran-exempt#$exempt#" <<<"$lines")
  awk -v lines="$lines" '/^@include common-account/ { print lines } { print }' /etc/pam.d/sshd \
    >"$work/pam.new"
  cat "$work/pam.new" >"$work/pam.sshd"  # in place: the file bound over sshd's stays the same
}
form closed

groupadd "$exempt"
made_group=1
for user in "$ann" "$bob" "$carol" "$dave"; do
  useradd -M -d "$work/home" -s /bin/bash "$user"
  users+=("$user")
  usermod -p '*' "$user"  # no password, and not locked: keys only
done
usermod -aG "$exempt" "$carol"
echo 'echo KELVORAN-LOGIN-DONE' >"$work/home/.profile"
chmod 755 "$work/home"

sshd_files "$work" yes "$ann" "$bob" "$carol" "$dave"

# The system log of the namespace: every datagram sent to /dev/log, one line each.
cat >"$work/syslog.py" <<'EOF'
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind("/dev/log")
with open(sys.argv[1], "ab", buffering=0) as out:
    while True:
        out.write(s.recv(4096).rstrip(b"\n") + b"\n")
EOF

cat >"$work/namespace.sh" <<EOF
set -euo pipefail
mount -t tmpfs -o mode=755 kelvoran-pam-run /run
mkdir -m 755 /run/sshd
install -m 664 /dev/null /run/utmp
mount -t tmpfs -o mode=755 kelvoran-pam-log /var/log
mount --bind '$work/pam.sshd' /etc/pam.d/sshd
mount --bind '$work/bin' /usr/local/bin
# /dev of the namespace's own, with the machine's devices in it and a /dev/log of the test's.
mkdir '$work/dev'
mount --rbind /dev '$work/dev'
mount -t tmpfs -o mode=755 kelvoran-pam-dev /dev
for node in null zero full random urandom tty; do
  touch /dev/\$node
  mount --bind '$work/dev/'\$node /dev/\$node
done
mkdir /dev/pts /dev/shm
mount --bind '$work/dev/pts' /dev/pts
ln -s pts/ptmx /dev/ptmx
mount -t tmpfs -o mode=1777 kelvoran-pam-shm /dev/shm
ln -s /proc/self/fd /dev/fd
python3 '$work/syslog.py' '$work/syslog' &
echo \$! >'$work/syslog.pid'
/usr/sbin/sshd -D -e -f '$work/sshd_config' 2>'$work/sshd.log' &
echo \$! >'$work/sshd.pid'
for _ in \$(seq 100); do
  grep -q 'Server listening' '$work/sshd.log' && [ -S /dev/log ] && break
  sleep 0.1
done
bash '$work/logins.sh'
EOF

cat >"$work/logins.sh" <<EOF
set -uo pipefail
failures=0
fail() { echo "FAIL: \$*" >&2; failures=\$((failures + 1)); }
options=(-F /dev/null -i '$work/client_key' -p $port -o BatchMode=yes
  -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o GlobalKnownHostsFile=/dev/null)
ssh_() {  # FROM USER ARGS...
  local from=\$1 user=\$2
  shift 2
  timeout 30 ssh "\${options[@]}" -b "\$from" "\$user@127.0.0.1" "\$@"
}
# A login that stays: a terminal, its keyboard a FIFO that stays open and silent until the
# login is ended with "exit".
declare -A keys
stay() {  # NAME FROM USER
  mkfifo '$work/'\$1.keys
  timeout 120 ssh "\${options[@]}" -b "\$2" "\$3@127.0.0.1" -tt <'$work/'\$1.keys \
    >'$work/'\$1.screen 2>'$work/'\$1.err &
  echo \$! >'$work/'\$1.pid
  exec {fd}>'$work/'\$1.keys
  keys[\$1]=\$fd
  for _ in \$(seq 300); do
    grep -q '^KELVORAN-LOGIN-DONE' '$work/'\$1.screen 2>/dev/null && return 0
    sleep 0.1
  done
  fail "\$1: the login did not get through: \$(cat '$work/'\$1.err '$work/'\$1.screen)"
}
# A login that runs one command: admitted when the command runs.
admitted() {  # WHAT FROM USER
  local out
  out=\$(ssh_ "\$2" "\$3" echo KELVORAN-ADMITTED 2>'$work/last.err')
  [ "\$out" = KELVORAN-ADMITTED ] || fail "\$1: not admitted: \$(cat '$work/last.err')"
}
refused() {  # WHAT FROM USER
  local out
  out=\$(ssh_ "\$2" "\$3" echo KELVORAN-ADMITTED 2>'$work/last.err')
  [ -z "\$out" ] || fail "\$1: admitted"
}
logged() {  # TEXT WHAT: one line of kelvoran's in the system log holds TEXT
  for _ in \$(seq 50); do
    grep 'kelvoran\[' '$work/syslog' 2>/dev/null | grep -qF -- "\$1" && return 0
    sleep 0.1
  done
  fail "\$2: no line '\$1' in the system log: \$(cat '$work/syslog' 2>/dev/null)"
}

stay ann1 127.0.0.2 $ann
stay ann2 127.0.0.2 $ann
refused "ann from the second machine" 127.0.0.3 $ann
grep -qxF "kelvoran: $ann is logged on at 1 other station:" '$work/last.err' &&
  grep -qE "^  from 127\\.0\\.0\\.2: pts/[0-9]+, pts/[0-9]+, since (Today|Yesterday) at [0-9]+:[0-9]{2} (am|pm)\$" '$work/last.err' &&
  grep -qxF "This login is refused: log off the other station first." '$work/last.err' ||
  fail "the refusal's reason is not shown: \$(cat '$work/last.err')"
cp '$work/last.err' '$work/refusal.shown'
logged "refused $ann from 127.0.0.3: logged on at 127.0.0.2 since " "the refusal"
admitted "another user from the second machine" 127.0.0.3 $bob
stay carol1 127.0.0.2 $carol
stay carol2 127.0.0.3 $carol

# The overview, from a process with no terminal and no session of its own.
setsid -w /usr/local/bin/kelvoran --all-users --output=json </dev/null >'$work/overview' 2>&1
status=\$?
[ \$status -eq 1 ] || fail "the overview: status \$status: \$(cat '$work/overview')"
got=\$(python3 -c 'import json, sys; o = json.load(open(sys.argv[1]));
print(" ".join(u["user"] + ":" + ",".join(s["description"] for s in u["stations"]) for u in o["users"]))' \
  '$work/overview' | sed -E 's#pts/[0-9]+#pts/N#g')
[ "\$got" = "$carol:from 127.0.0.2: pts/N,from 127.0.0.3: pts/N" ] || fail "the overview: \$got"
setsid -w /usr/local/bin/kelvoran --all-users --output=text </dev/null >'$work/overview.text' 2>&1

# The program failing (no sessions can be read) and missing, with each form.
mv /run/utmp /run/utmp.away
refused "fail-closed, the program failing" 127.0.0.3 $dave
logged "check failed for $dave from 127.0.0.3: --pam: the sessions cannot be read" \
  "fail-closed, the program failing"
form_open() {
  awk -v lines="\$(sed -e 's#/usr/local/sbin/kelvoran-pam#/usr/local/bin/kelvoran-pam#' \
    -e 's#kelvoran-exempt#$exempt#' <<<'$open')" \
    '/^@include common-account/ { print lines } { print }' '$work/pam.original' >'$work/pam.new'
  cat '$work/pam.new' >'$work/pam.sshd'
}
form_open
admitted "fail-open, the program failing" 127.0.0.3 $dave
mv /run/utmp.away /run/utmp
setsid -w /usr/local/bin/kelvoran --all-users --output=text </dev/null >'$work/overview.later' 2>&1
refused "fail-open, another machine" 127.0.0.3 $ann
mv /usr/local/bin/kelvoran /usr/local/bin/kelvoran.away
admitted "fail-open, the program missing" 127.0.0.3 $dave
cat '$work/pam.closed' >'$work/pam.sshd'
refused "fail-closed, the program missing" 127.0.0.3 $dave
mv /usr/local/bin/kelvoran.away /usr/local/bin/kelvoran
admitted "fail-closed, back again" 127.0.0.3 $dave

for name in ann1 ann2 carol1 carol2; do
  [ -n "\${keys[\$name]:-}" ] || continue
  echo exit >&\${keys[\$name]}
  exec {keys[\$name]}>&-
done
for name in ann1 ann2 carol1 carol2; do
  pid=\$(cat '$work/'\$name.pid 2>/dev/null) || continue
  for _ in \$(seq 100); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
  kill \$pid 2>/dev/null
done
kill \$(cat '$work/sshd.pid') 2>/dev/null || true
exit \$((failures != 0))
EOF
cp /etc/pam.d/sshd "$work/pam.original"
cp "$work/pam.sshd" "$work/pam.closed"

unshare -m bash "$work/namespace.sh" ||
  fail "the logins: $(cat "$work/sshd.log" 2>/dev/null | tail -20)"

# The README's lines are the document's, and what it shows is what the logins showed: its
# names, addresses and times made the test's own.
readme=$(dirname "$pam_doc")/../README.md
block_after() {  # TEXT: the lines of the README's first block after the line that holds TEXT
  awk -v text="$1" 'index($0, text) { named = 1 } named && /^```$/ { if (inside) exit; inside = 1; next }
                    inside { print }' "$readme"
}
[ "$(block_after 'right before its' | grep '^account ')" = "$closed" ] ||
  fail "the README's account lines are not docs/pam.md's"
# Times and terminal numbers are the machine's own.
times() { sed -E -e 's/(Today|Yesterday) at [0-9]{1,2}:[0-9]{2} [ap]m/T/' -e 's#pts/[0-9]+#pts/N#g'; }
expected=$(block_after 'Who is logged on at two machines now' | sed 1d |
  sed -e "s/Carol/${carol^}/" -e 's/10\.0\.0\.7/127.0.0.2/' -e 's/10\.0\.0\.8/127.0.0.3/' | times)
[ "$(times <"$work/overview.text")" = "$expected" ] ||
  fail "the README's overview is not what the overview showed:"$'\n'"$(cat "$work/overview.text")"
expected=$(block_after 'The refused login sees why' | sed -e 1d -e '/^Connection closed/d' |
  sed "s/ann/$ann/" | times)
[ "$(grep -v -e '^Warning' -e '^Connection closed' "$work/refusal.shown" | times)" = "$expected" ] ||
  fail "the README's refusal is not what ssh showed:"$'\n'"$(cat "$work/refusal.shown")"

echo "pam_login_test: all checks passed"
