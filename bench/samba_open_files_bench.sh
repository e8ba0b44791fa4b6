#!/usr/bin/env bash
# The hook's decision with many open files on a real smbd (the tests' private server,
# tests/samba/lib.sh, with impacket clients): ann is logged on at machine 1 and at machine 2,
# and the hook of docs/samba.md is run as smbd runs it at machine 2's tree connect (as root, in
# the server's namespace, with machine 2's smbd process and address): refused (1); and as
# machine 1's: admitted (0). Once with no open file on the server, then with 30,000 and with
# 100,000 files held open by bob (impacket clients on machine 3, 10,000 files each, opened for
# reading and writing, one smbd process each; the server's `max open files` and file limit
# raised for it). At each step:
#   - the hook's wall time (medians of RUNS runs), with --user (the user's sessions alone) and
#     without (every session listed as text)
#   - its peak memory: the largest process of the run (kelvoran or an smbstatus it ran, as
#     /usr/bin/time sees the run), each smbstatus run's own, and kelvoran's own beside a
#     stand-in smbstatus that writes what the real one wrote
#   - what smbstatus's whole JSON (open files included), which the hook never asks for, would
#     have cost: its size against the hook's 16 MiB bound, and its time
# Needs root, Samba, python3-impacket and network namespaces; without them it says so and
# measures nothing. Everything it started is stopped by pid, also when it fails.
#   bash bench/samba_open_files_bench.sh KELVORAN [MOST]
# MOST (100000 by default) is the most open files it reaches, in steps of 30,000 and MOST.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"  # median
kelvoran=$(realpath "${1:?usage: bench/samba_open_files_bench.sh KELVORAN [MOST]}")
most=${2:-100000}
per_client=10000
RUNS=${RUNS:-21}
(
  source "$here/../tests/e2e/lib.sh" "$kelvoran"
  source "$here/../tests/samba/lib.sh"
  samba_require >/dev/null
  /usr/bin/python3 -c 'import impacket' 2>/dev/null && [ -x /usr/bin/time ]
) || {
  echo "open files: needs root, Samba, python3-impacket, /usr/bin/time and network namespaces: not measured"
  exit 0
}
source "$here/../tests/e2e/lib.sh" "$kelvoran"
source "$here/../tests/samba/lib.sh"
samba_require
source "$here/../tests/samba/impacket_lib.sh"

# Each smbd process holds one client's files: its file limit (smbd's own, inherited) and
# `max open files` above a client's 10,000, as far as the hard limit lets it.
hard=$(ulimit -Hn)
[ "$hard" = unlimited ] && hard=1048576
ulimit -Sn "$hard"
((hard - 1000 < per_client)) && per_client=$((hard - 1000))
((per_client > 0)) || { echo "open files: the file limit is $hard: not measured"; exit 0; }
samba_start "  max open files = $((per_client + 1000))"
# Every smbstatus and hook run is made as smbd runs the hook: as root in the server's network
# namespace.
in_server=(nsenter --net=/run/netns/"$SAMBA_SERVER_NS")
samba_user ann
samba_user bob
for n in 1 2 3; do samba_machine "$n"; done
ann=ann$SAMBA_RUN
bob=bob$SAMBA_RUN

# Each smbstatus run's peak memory (KB) is a line of $WORK/smbstatus.mem.
cat >"$WORK/smbstatus" <<EOF
#!/bin/sh
exec /usr/bin/time -a -o "$WORK/smbstatus.mem" -f %M /usr/bin/smbstatus "\$@"
EOF
chmod 755 "$WORK/smbstatus"
# The stand-in: what the real smbstatus wrote for the same words, captured once per step.
cat >"$WORK/standin" <<EOF
#!/bin/sh
exec cat "$WORK/captured/\$(echo "\$*" | tr -c 'A-Za-z0-9\n' _)"
EOF
chmod 755 "$WORK/standin"

imp_start 1 $(user_args "$ann") || { fail "ann cannot log on at machine 1"; exit 1; }
a=$imp
expect_answer "$a" "tree home" ok "machine 1"
imp_start 2 $(user_args "$ann") || { fail "ann cannot log on at machine 2"; exit 1; }
b=$imp
expect_answer "$b" "tree home" ok "machine 2"
samba_wait_sessions 2 || exit 1
# The smbd process of each machine, from the sessions' text listing.
smbd_of() { "${in_server[@]}" smbstatus -s "$SAMBA_CONF" -p -n | awk -v ip="$1" '$0 ~ " " ip " " { print $1; exit }'; }
pid_a=$(smbd_of 10.77.0.11)
pid_b=$(smbd_of 10.77.0.12)
[ -n "$pid_a" ] && [ -n "$pid_b" ] || { fail "no smbd process of machine 1 or 2"; exit 1; }

# The hook's words for machine N (its smbd process PID), with --user or without.
hook_words() {  # PID ADDRESS WITH_USER SMBSTATUS
  words=("${in_server[@]}" "$kelvoran" --sessions=samba --smb-conf="$SAMBA_CONF" --smbstatus="$4"
         --station="$2" --smbd-pid="$1" --share=home)
  [ "$3" = 1 ] && words+=(--user="$ann")
}
mb() { awk '{ printf "%.1f", $1 / 1024 }'; }  # KB to MB
timed() {  # EXPECTED-STATUS WHAT: run "${words[@]}", print its wall time in ms
  local t0=$EPOCHREALTIME status
  "${words[@]}" </dev/null >/dev/null 2>"$WORK/hook.err"
  status=$?
  local t1=$EPOCHREALTIME
  [ "$status" = "$1" ] || fail "$2 ended $status, not $1: $(head -n 3 "$WORK/hook.err")"
  echo "$t1 $t0" | awk '{ printf "%.2f\n", ($1 - $2) * 1000 }'
}
peak() {  # EXPECTED-STATUS WHAT: run "${words[@]}" under /usr/bin/time, print its peak in KB
  /usr/bin/time -o "$WORK/one" -f "%M %x" "${words[@]}" </dev/null >/dev/null 2>"$WORK/hook.err"
  local mem status
  read -r mem status < <(tail -n 1 "$WORK/one")
  [ "$status" = "$1" ] || fail "$2 ended $status, not $1: $(head -n 3 "$WORK/hook.err")"
  echo "$mem"
}

# measure LABEL WITH_USER: RUNS runs of machine 2's hook and of machine 1's, in turn (their
# medians), then the peaks; checks every decision.
measure() {
  local label=$1 with_user=$2 i
  : >"$WORK/times_b"
  : >"$WORK/times_a"
  for i in $(seq "$RUNS"); do
    hook_words "$pid_b" 10.77.0.12 "$with_user" /usr/bin/smbstatus
    timed 1 "$label: machine 2's hook" >>"$WORK/times_b"
    hook_words "$pid_a" 10.77.0.11 "$with_user" /usr/bin/smbstatus
    timed 0 "$label: machine 1's hook" >>"$WORK/times_a"
  done
  : >"$WORK/tree_mem"
  : >"$WORK/smbstatus.mem"
  : >"$WORK/smbstatus.args"
  hook_words "$pid_b" 10.77.0.12 "$with_user" "$WORK/smbstatus"
  for i in 1 2 3 4 5; do peak 1 "$label: machine 2's hook" >>"$WORK/tree_mem"; done
  # kelvoran's own peak, beside a stand-in that writes what smbstatus wrote just now.
  rm -rf "$WORK/captured"
  mkdir "$WORK/captured"
  local args
  while read -r args; do
    # shellcheck disable=SC2086
    "${in_server[@]}" /usr/bin/smbstatus $args >"$WORK/captured/$(echo "$args" | tr -c 'A-Za-z0-9\n' _)" 2>/dev/null
  done < <(sort -u "$WORK/smbstatus.args")
  hook_words "$pid_b" 10.77.0.12 "$with_user" "$WORK/standin"
  : >"$WORK/own_mem"
  for i in 1 2 3 4 5; do peak 1 "$label: beside the stand-in, machine 2's hook" >>"$WORK/own_mem"; done
  printf '%-40s %8s ms %8s ms %8s MB %8s MB %8s MB\n' "$label" "$(median <"$WORK/times_b")" \
    "$(median <"$WORK/times_a")" "$(median <"$WORK/tree_mem" | mb)" \
    "$(sort -n "$WORK/smbstatus.mem" | tail -n 1 | mb)" "$(median <"$WORK/own_mem" | mb)"
}
# The words smbstatus is run with, logged by a second wrapper around the first.
mv "$WORK/smbstatus" "$WORK/smbstatus.timed"
cat >"$WORK/smbstatus" <<EOF
#!/bin/sh
echo "\$*" >>"$WORK/smbstatus.args"
exec "$WORK/smbstatus.timed" "\$@"
EOF
chmod 755 "$WORK/smbstatus"

# What smbstatus's whole JSON, open files included, would cost, and how many open files its
# text listing of them shows. The whole JSON is bounded by WHOLE_SECONDS (60 by default) and by
# 4 GiB of memory: unbounded, it took all 23 GB of this machine at 30,000 open files.
whole_json() {
  local t0=$EPOCHREALTIME t1 rows status
  (
    ulimit -v $((4 << 20))
    exec timeout "${WHOLE_SECONDS:-60}" "${in_server[@]}" /usr/bin/time -o "$WORK/whole.mem" \
      -f %M /usr/bin/smbstatus -s "$SAMBA_CONF" --json >"$WORK/whole.json" 2>"$WORK/whole.err"
  )
  status=$?
  t1=$EPOCHREALTIME
  if [ "$status" = 0 ]; then
    echo -n "$(stat -c %s "$WORK/whole.json") bytes in $(echo "$t1 $t0" | awk '{ printf "%.1f", $1 - $2 }') s, peak $(tail -n 1 "$WORK/whole.mem" | mb) MB"
  elif [ "$status" = 124 ]; then
    echo -n "not ended within ${WHOLE_SECONDS:-60} s"
  else
    echo -n "ended with status $status (memory bounded to 4 GiB): $(grep -m 1 . "$WORK/whole.err")"
  fi
  rm -f "$WORK/whole.json"
  t0=$EPOCHREALTIME
  rows=$(timeout 60 "${in_server[@]}" /usr/bin/smbstatus -s "$SAMBA_CONF" -L -n 2>/dev/null | grep -cE '^[0-9]+(:[0-9]+)? ')
  t1=$EPOCHREALTIME
  echo "; its text listing of the open files (-L) shows $rows in $(echo "$t1 $t0" | awk '{ printf "%.1f", $1 - $2 }') s"
}
open_now() {  # the files smbd holds open for bob's clients: their smbd processes' descriptors
  local pid total=0
  for pid in $("${in_server[@]}" smbstatus -s "$SAMBA_CONF" -p -n | awk -v ip=10.77.0.13 '$0 ~ " " ip " " { print $1 }'); do
    total=$((total + $(ls "/proc/$pid/fd" | wc -l)))
  done
  echo "$total"
}

holders=()
hold_up_to() {  # COUNT: start clients of bob on machine 3 until they hold COUNT files
  local want=$1 started=$SECONDS pid n
  local fresh=()
  while (( ${#holders[@]} * per_client < want )); do
    imp_start 3 $(user_args "$bob") || { fail "bob cannot log on"; return 1; }
    holders+=("$imp")
    fresh+=("$imp")
    local fifo_var=imp_fifo_$imp
    echo "tree home" >"${!fifo_var}"
    echo "hold home d${#holders[@]}.$SAMBA_RUN $per_client" >"${!fifo_var}"
  done
  for pid in "${fresh[@]}"; do
    IMP_WAIT_SECONDS=900 imp_wait_lines "$pid" 3
    local fifo_var=imp_fifo_$pid
    n=$(sed -n 3p "${!fifo_var}.out")
    [ "$n" = "ok $per_client" ] || { fail "a client of bob said '$n': $(tail -n 3 "${!fifo_var}.err")"; return 1; }
  done
  echo "($(( ${#holders[@]} * per_client )) files opened by ${#holders[@]} clients in $((SECONDS - started)) s; smbd's processes for them hold $(open_now) descriptors)"
}

words=("${in_server[@]}" /bin/true)
for i in $(seq "$RUNS"); do timed 0 "nsenter alone"; done >"$WORK/floor"
echo "open files on the server: the hook at machine 2 (refused) and machine 1 (admitted), medians of $RUNS"
echo "(each run entered the server's namespace as smbd's hooks run: nsenter with /bin/true alone takes $(median <"$WORK/floor") ms)"
printf '%-40s %11s %11s %11s %11s %11s\n' "" "refused" "admitted" "largest" "smbstatus" "kelvoran"
for step in 0 30000 "$most"; do
  if [ "$step" -gt 0 ]; then
    ((step > most)) && continue
    hold_up_to "$step" || break
  fi
  measure "$step open files, with --user" 1
  measure "$step open files, without --user (text)" 0
  echo "  (smbstatus --json of everything, which the hook never runs: $(whole_json); the hook's bounds are 16 MiB and 5 s)"
  ((step == most)) && break
  if [ "$step" = 0 ]; then
    # How the whole JSON grows, with 1,000 and 4,000 files held open by one client for a moment.
    imp_start 3 $(user_args "$bob") || { fail "bob cannot log on"; break; }
    expect_answer "$imp" "tree home" ok "bob"
    for count in 1000 3000; do
      IMP_WAIT_SECONDS=300 expect_answer "$imp" "hold home p$count.$SAMBA_RUN $count" \
        "ok $((count == 1000 ? 1000 : 4000))" "bob's files"
      echo "  (with $((count == 1000 ? 1000 : 4000)) open files, smbstatus --json of everything: $(whole_json))"
    done
    imp_end "$imp"
  fi
done
imp_end "${holders[@]}" "$a" "$b"
finish
