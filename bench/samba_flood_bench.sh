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
SMBSTATUS_WRAPPER="/usr/bin/time -a -o $WORK/smbmem -f %M "
KELVORAN_WRAPPER="/usr/bin/time -a -o $WORK/kmem -f %M "
source "$here/tests/samba/clients_lib.sh"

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
