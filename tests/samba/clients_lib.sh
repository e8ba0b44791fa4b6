# The server that the tests and the benchmark of the hook with clients nobody here wrote share,
# sourced after tests/e2e/lib.sh and tests/samba/lib.sh: docs/samba.md's hook line as the page
# gives it (every account name in it checked to be quoted), a private smbd that reads it as the
# system's configuration and logs to a socket of the caller's own, the users ann, bob, o'brien
# and a name made to look like options, machines 1 to 4, and the impacket client's driver
# (imp_start, imp_say, imp_end). Every smbstatus run of every hook is logged with its arguments.
# A caller may set SMBSTATUS_WRAPPER and KELVORAN_WRAPPER (a command and its words, ending in a
# blank) to run each smbstatus and each hook run under another program (the benchmark's
# measure of their memory).
SAMBA_AS_SYSTEM=1
SAMBA_SYSLOG=1
samba_require
/usr/bin/python3 -c 'import impacket' 2>/dev/null || samba_skip "python3-impacket is not installed"
clients_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
CLIENT=$clients_dir/smb_client.py
page=$clients_dir/../../docs/samba.md

# The page's hook lines, as they stand: every account name in any of them is quoted.
hook=$(awk '/^## Refusing a second machine/ { section = 1 }
            section && /^```ini/ { block = 1; next }
            block && /^```/ { exit }
            block && !/^\[global\]/ { print }' "$page")
while read -r line; do
  sed -E "s/'%[uUS]'//g" <<<"$line" | grep -qE '%[uUS]' && fail "an unquoted name in: $line"
done < <(grep -E '^ *root preexec = ' "$page")
grep -qF "socket options = " "$page" || fail "docs/samba.md gives no socket options line"
keepalive=$(grep -m1 -E '^ *socket options = ' "$page")

# Every smbstatus run of every hook is logged with its arguments.
cat >"$WORK/smbstatus" <<EOF
#!/bin/sh
echo "\$*" >>"$WORK/smbstatus.log"
exec ${SMBSTATUS_WRAPPER:-} /usr/bin/smbstatus "\$@"
EOF
chmod 755 "$WORK/smbstatus"
hook=${hook//\/usr\/bin\/kelvoran/${KELVORAN_WRAPPER:-}$KELVORAN --smbstatus=$WORK/smbstatus}
samba_start "$hook
  server min protocol = NT1
  map to guest = bad user
$keepalive
[guesty]
  path = $SAMBA_DIR/shares/home
  guest ok = yes
[forced]
  path = $SAMBA_DIR/shares/projects
  read only = no
  force user = bob$SAMBA_RUN
[netlogon]
  path = $SAMBA_DIR/shares/archive
  root preexec ="
samba_user ann
samba_user bob
samba_user "o'brien"
# A user name holds at most 32 bytes: the script it names lies in /tmp.
trap 'rm -f "/tmp/e$SAMBA_RUN"; samba_cleanup' EXIT
samba_user "e --smbstatus /tmp/e"
for n in 1 2 3 4; do samba_machine "$n"; done
ann=ann$SAMBA_RUN
bob=bob$SAMBA_RUN
obrien="o'brien$SAMBA_RUN"
evil="e --smbstatus /tmp/e$SAMBA_RUN"
printf '#!/bin/sh\ntouch %s/evil-ran\n' "$SAMBA_DIR" >"/tmp/e$SAMBA_RUN"
chmod 755 "/tmp/e$SAMBA_RUN"

imp_count=0
# Starts impacket on machine N with ARGS (its options); its pid in $imp. True when it logged on.
imp_start() {  # N ARGS...
  local n=$1
  shift
  imp_count=$((imp_count + 1))
  local fifo=$SAMBA_DIR/imp$imp_count
  mkfifo "$fifo"
  exec {imp_fd}<>"$fifo"
  ip netns exec "${SAMBA_NET}c$n" /usr/bin/python3 "$CLIENT" "$SAMBA_IPV4" "$@" \
    <&$imp_fd >"$fifo.out" 2>"$fifo.err" &
  imp=$!
  exec {imp_fd}>&-
  samba_clients+=("$imp")
  eval "imp_fifo_$imp=$fifo"
  imp_wait_lines "$imp" 1 || return 1
  [ "$(head -n 1 "$fifo.out")" = "logged on" ]
}
imp_wait_lines() {  # PID COUNT: wait until the client has answered COUNT lines
  local fifo_var=imp_fifo_$1 tries
  for tries in $(seq 300); do
    [ "$(wc -l <"${!fifo_var}.out")" -ge "$2" ] && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  [ "$(wc -l <"${!fifo_var}.out")" -ge "$2" ]
}
# Sends COMMAND to client PID and prints its answer.
imp_say() {  # PID COMMAND
  local fifo_var=imp_fifo_$1
  local lines
  lines=$(wc -l <"${!fifo_var}.out")
  echo "$2" >"${!fifo_var}"
  imp_wait_lines "$1" $((lines + 1)) || { echo "no answer"; return; }
  sed -n "$((lines + 1))p" "${!fifo_var}.out"
}
imp_end() {  # PID...
  local pid fifo_var
  for pid in "$@"; do
    fifo_var=imp_fifo_$pid
    kill -0 "$pid" 2>/dev/null && echo exit >"${!fifo_var}"
  done
  for pid in "$@"; do wait "$pid" 2>/dev/null; done
}
user_args() { echo "--user=$1" "--password=$SAMBA_PASSWORD"; }
expect_answer() {  # PID COMMAND EXPECTED WHAT
  local got
  got=$(imp_say "$1" "$2")
  [ "$got" = "$3" ] || fail "$4: '$2' answered '$got', expected '$3'"
}
