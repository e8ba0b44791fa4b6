# Sourced by the tests (and the benchmark) that log their own users on through a real sshd.
# remove_login_user NAME: removes a user the test made. A user's last processes end with their
# sshd, so userdel is tried for up to five seconds before the user is removed by force.
remove_login_user() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    userdel "$1" 2>/dev/null && return 0
    sleep 0.5
  done
  id "$1" >/dev/null 2>&1 && userdel -f "$1" 2>/dev/null
  return 0
}

# sshd_files WORK USE_PAM USER...: in WORK a host key, a client key that every USER logs on with
# (authorized_keys) and an sshd_config for 127.0.0.1 on a free port (set as `port`) that admits
# only the USERs, by key alone, with PAM as USE_PAM says ("yes" or "no").
sshd_files() {
  local work=$1 pam=$2
  shift 2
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
AllowUsers $*
PermitRootLogin no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM $pam
StrictModes no
UseDNS no
PrintMotd no
PrintLastLog no
EOF
}
