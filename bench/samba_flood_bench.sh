#!/usr/bin/env bash
# A tree connect with the hook of docs/samba.md at a real smbd (tests/samba/lib.sh: a private
# smbd in namespaces, impacket clients): with ann's 3 sessions, beside a hook that runs
# `smbstatus --json -p -u USER` alone and one that runs /bin/true; then with 8,000 anonymous
# sessions held open, the second machine's refusal and the first machine's next share, and the
# peak memory of kelvoran and of each smbstatus run. Medians, as the client sees the tree
# connect (tree, then disconnect). Needs root, Samba, python3-impacket and namespaces.
#   bash bench/samba_flood_bench.sh KELVORAN
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/e2e/lib.sh"
source "$here/tests/samba/lib.sh"
SAMBA_AS_SYSTEM=1
SAMBA_SYSLOG=1
samba_require
/usr/bin/python3 -c 'import impacket' 2>/dev/null || samba_skip "python3-impacket is not installed"
CLIENT=$here/tests/samba/smb_client.py
page=$here/docs/samba.md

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
exec /usr/bin/time -a -o $WORK/smbmem -f %M /usr/bin/smbstatus "\$@"
EOF
chmod 755 "$WORK/smbstatus"
hook=${hook//\/usr\/bin\/kelvoran//usr/bin/time -a -o $WORK/kmem -f %M $KELVORAN --smbstatus=$WORK/smbstatus}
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


median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timed_tree() {  # PID SHARE -> ms
  local t0=$EPOCHREALTIME
  local got
  got=$(imp_say "$1" "tree $2")
  echo "$EPOCHREALTIME $t0" | awk '{printf "%.1f\n", ($1-$2)*1000}'
  [ "$got" = ok ] && imp_say "$1" "untree $2" >/dev/null
}
imp_start 1 $(user_args "$ann") && a=$imp
imp_start 1 $(user_args "$ann") && a2=$imp
imp_start 1 $(user_args "$ann") && a3=$imp
for i in $(seq 21); do timed_tree "$a" home; done | median > $WORK/k3
echo "3 sessions, kelvoran hook: $(cat $WORK/k3) ms"
imp_end "$a" "$a2" "$a3"
samba_stop
sed -i "s|^ *root preexec = .*kelvoran.*|  root preexec = /usr/bin/smbstatus --json -p -u '%U' >/dev/null 2>\&1|" "$SAMBA_CONF"
samba_start_smbd
imp_start 1 $(user_args "$ann") && a=$imp
imp_start 1 $(user_args "$ann") && a2=$imp
imp_start 1 $(user_args "$ann") && a3=$imp
for i in $(seq 21); do timed_tree "$a" home; done | median > $WORK/s3
echo "3 sessions, smbstatus --json -u alone: $(cat $WORK/s3) ms"
imp_end "$a" "$a2" "$a3"
samba_stop
sed -i "s|^ *root preexec = /usr/bin/smbstatus.*|  root preexec = /bin/true|" "$SAMBA_CONF"
samba_start_smbd
imp_start 1 $(user_args "$ann") && a=$imp
for i in $(seq 21); do timed_tree "$a" home; done | median > $WORK/n3
echo "no hook (/bin/true): $(cat $WORK/n3) ms"
imp_end "$a"
samba_stop
cp "$SAMBA_CONF" "$SAMBA_CONF.k"
sed -i "s|^ *root preexec = /bin/true|$(grep -m1 'root preexec = ' <<<"$hook" | sed 's/[&|]/\\&/g')|" "$SAMBA_CONF"
grep "root preexec" "$SAMBA_CONF" | head -2
samba_start_smbd
samba_wait_sessions 0
imp_start 1 $(user_args "$ann") && a=$imp
imp_say "$a" "tree home"
mkfifo "$SAMBA_DIR/flood"
exec {flood_fd}<>"$SAMBA_DIR/flood"
ip netns exec "${SAMBA_NET}c4" timeout 120 /usr/bin/python3 "$CLIENT" "$SAMBA_IPV4" --flood=8000 --connections=4 <&$flood_fd >"$WORK/flood.out" 2>&1 &
flood=$!
exec {flood_fd}>&-
samba_clients+=("$flood")
for tries in $(seq 1200); do grep -q flooded "$WORK/flood.out" && break; sleep 0.1; done
cat "$WORK/flood.out"
: > $WORK/kmem; : > $WORK/smbmem
imp_start 2 $(user_args "$ann") && b=$imp
for i in $(seq 11); do timed_tree "$b" home; done | median > $WORK/fb
for i in $(seq 11); do timed_tree "$a" projects; done | median > $WORK/fa
echo "8000 anonymous: second machine refused in $(cat $WORK/fb) ms (median of 11): $(imp_say "$b" "tree home")"
echo "8000 anonymous: first machine admitted in $(cat $WORK/fa) ms: $(imp_say "$a" "tree archive")"
echo "kelvoran max RSS KB: $(grep -E '^[0-9]+$' $WORK/kmem | sort -n | tail -1); smbstatus max RSS KB: $(grep -E '^[0-9]+$' $WORK/smbmem | sort -n | tail -1)"
kill "$flood"; wait "$flood" 2>/dev/null
imp_end "$a" "$b"
finish
