#!/usr/bin/env bash
# A tree connect with the hook of docs/samba.md at a real smbd (tests/samba/lib.sh: a private
# smbd in namespaces, impacket clients): with ann's 3 sessions, beside a hook that runs
# `smbstatus --json -p -u USER` alone and one that runs /bin/true; then with 8,000 anonymous
# sessions held open, the second machine's refusal, the first machine's next share and a guest
# who names the guest account itself, with the peak memory of each hook run (the largest of
# kelvoran and the programs it waited for, as /usr/bin/time sees it), of each smbstatus run, and
# kelvoran's own, from a run beside a stand-in that prints what smbstatus printed then. Medians,
# as the client sees the tree connect (tree, then disconnect). Needs root, Samba,
# python3-impacket and namespaces.
#   bash bench/samba_flood_bench.sh KELVORAN
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/lib.sh"  # median
source "$here/tests/e2e/lib.sh"
source "$here/tests/samba/lib.sh"
SMBSTATUS_WRAPPER="/usr/bin/time -a -o $WORK/smbmem -f %M "
# The hook's line is smb.conf's, where Samba would replace %M (the client's name): the measure
# of each hook run is a script of its own.
# It also writes how long each run took (in ns, with the script's own cost, the same for every
# hook it wraps), so that hooks can be compared at the server, below the client's round trip.
printf '#!/bin/bash\nt0=$EPOCHREALTIME\n/usr/bin/time -a -o %s -f %%M "$@"\nrc=$?\necho "$EPOCHREALTIME $t0" >>%s\nexit $rc\n' \
  "$WORK/kmem" "$WORK/hooktime" >"$WORK/measured"
chmod 755 "$WORK/measured"
hook_ms() { awk '{printf "%.1f\n", ($1 - $2) * 1000}' "$WORK/hooktime" | median; }
KELVORAN_WRAPPER="$WORK/measured "
source "$here/tests/samba/clients_lib.sh"

timed_tree() {  # PID SHARE -> ms
  local t0=$EPOCHREALTIME
  local got
  got=$(imp_say "$1" "tree $2")
  echo "$EPOCHREALTIME $t0" | awk '{printf "%.1f\n", ($1-$2)*1000}'
  [ "$got" = ok ] && imp_say "$1" "untree $2" >/dev/null
}
# The 3 sessions' hooks run smbstatus itself, as the one they are compared with does (the flood's
# run it through the logging wrapper of clients_lib.sh).
samba_stop
sed -i "s| --smbstatus=$WORK/smbstatus||" "$SAMBA_CONF"
samba_start_smbd
imp_start 1 $(user_args "$ann") && a=$imp
imp_start 1 $(user_args "$ann") && a2=$imp
imp_start 1 $(user_args "$ann") && a3=$imp
for i in $(seq 21); do timed_tree "$a" home; done | median > $WORK/k3
echo "3 sessions, kelvoran hook: $(cat $WORK/k3) ms; the hook run itself $(hook_ms) ms"
: >"$WORK/hooktime"
imp_end "$a" "$a2" "$a3"
samba_stop
sed -i "s|^ *root preexec = .*kelvoran.*|  root preexec = $WORK/measured /usr/bin/smbstatus --json -p -u '%U' >/dev/null 2>\&1|" "$SAMBA_CONF"
samba_start_smbd
imp_start 1 $(user_args "$ann") && a=$imp
imp_start 1 $(user_args "$ann") && a2=$imp
imp_start 1 $(user_args "$ann") && a3=$imp
for i in $(seq 21); do timed_tree "$a" home; done | median > $WORK/s3
echo "3 sessions, smbstatus --json -u alone: $(cat $WORK/s3) ms; the hook run itself $(hook_ms) ms"
imp_end "$a" "$a2" "$a3"
samba_stop
sed -i "s|^ *root preexec = .*/usr/bin/smbstatus.*|  root preexec = /bin/true|" "$SAMBA_CONF"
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
imp_start 3 --user=nobody --password=x && g=$imp
for i in $(seq 11); do timed_tree "$g" guesty; done | median > $WORK/fg
echo "8000 anonymous: a guest named as the guest account admitted in $(cat $WORK/fg) ms: $(imp_say "$g" "tree guesty")"
peak() { grep -E '^[0-9]+$' "$1" | sort -n | tail -1; }
echo "each hook run's largest process max RSS KB: $(peak $WORK/kmem); smbstatus max RSS KB: $(peak $WORK/smbmem)"
echo "the runs the hooks made: $(sed -E 's/--user=[^ ]*/--user=NAME/; s/--configfile=[^ ]*//' "$WORK/smbstatus.log" | sort | uniq -c | tr -s ' ' | tr '\n' ';')"
# kelvoran's own peak: the hooks' runs again, by hand, beside a stand-in that prints what
# smbstatus printed for each of them now.
own_peak() {  # MACHINE-ADDRESS SMBD-PID USER
  local stand=$WORK/stand.$1 n=0 run
  : >"$stand.case"
  while read -r run; do
    n=$((n + 1))
    smbstatus -s "$SAMBA_CONF" $run >"$stand.$n" 2>/dev/null
    printf '  "%s") exec cat %s ;;\n' "$run" "$stand.$n" >>"$stand.case"
  done < <(sed -E 's/ --configfile=[^ ]*//' "$WORK/smbstatus.log" | sort -u)
  { printf '#!/bin/sh\ncase "$*" in\n'; cat "$stand.case"; printf 'esac\n'; } >"$stand"
  chmod 755 "$stand"
  /usr/bin/time -f %M "$KELVORAN" --sessions=samba --smbstatus="$stand" --user="$3" --station="$1" \
    --smbd-pid="$2" >/dev/null 2>"$stand.mem"
  tail -1 "$stand.mem"
}
pid_of() {  # ADDRESS: the smbd process of the session from ADDRESS listed last
  smbstatus -s "$SAMBA_CONF" -p -n 2>/dev/null | awk -v at="$1" '$4 == at { pid = $1 } END { print pid }'
}
echo "kelvoran's own max RSS KB: refusing machine 2 $(own_peak 10.77.0.12 "$(pid_of 10.77.0.12)" "$ann"), the guest named as the guest account $(own_peak 10.77.0.13 "$(pid_of 10.77.0.13)" nobody)"
kill "$flood"; wait "$flood" 2>/dev/null
imp_end "$a" "$b" "$g"
finish
