#!/usr/bin/env bash
# What a wait without a time limit costs while nobody types: kelvoran waits at VERBOSE PAUSE in
# a tmux pane (its controlling terminal), and over SECONDS (default 10) of that wait its
# processor time (utime + stime of /proc/PID/stat, and the run time of /proc/PID/schedstat in
# nanoseconds where the kernel keeps it) and its context switches (voluntary_ctxt_switches and
# nonvoluntary_ctxt_switches of /proc/PID/status) are read before and after. Then a key ends
# the wait. Goals: under 0.1 % of one core, fewer than 10 voluntary context switches in all.
#   bash bench/idle_wait.sh KELVORAN [SECONDS]
set -uo pipefail
KELVORAN=$(realpath "${1:?usage: bench/idle_wait.sh KELVORAN [SECONDS]}")
idle=${2:-10}
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed: the idle wait is not measured"
  exit 0
fi
WORK=$(mktemp -d)
SOCKET="kelvoran-idle-$$"
cleanup() {
  tmux -L "$SOCKET" kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
unset KELVORAN_SITE TMUX

mkdir -p "$WORK/c"
printf '[drives]\nC = "c"\n\n[server]\nclock = 1993-03-22T10:15:00\n\n[workstation]\nconnection = 1\n\n[[connection]]\nnumber = 1\nuser = "JOE"\nlogin = 1993-03-22T08:00:00\n' \
  >"$WORK/site.toml"
{
  printf 'cd %q\n' "$WORK"
  printf '(echo $BASHPID >pid; exec %q --site site.toml VERBOSE PAUSE >out 2>err)\n' "$KELVORAN"
  echo 'echo $? >status'
  echo 'exec sleep 600'
} >"$WORK/case.sh"
tmux -L "$SOCKET" -f /dev/null new-session -d -x 100 -y 30 "bash $WORK/case.sh" || exit 1

for ((i = 0; i < 200; i++)); do
  grep -qF "Press any key" "$WORK/out" 2>/dev/null && break
  sleep 0.1
done
if ! grep -qF "Press any key" "$WORK/out" 2>/dev/null; then
  echo "bench: the wait showed no prompt"
  exit 1
fi
sleep 0.5  # the wait is under way
pid=$(cat "$WORK/pid")

# ticks voluntary involuntary nanoseconds
sample() {
  local ticks voluntary involuntary ns
  ticks=$(sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')
  voluntary=$(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/status")
  involuntary=$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "/proc/$pid/status")
  ns=$(awk '{print $1}' "/proc/$pid/schedstat" 2>/dev/null || echo "")
  echo "$ticks $voluntary $involuntary ${ns:--}"
}
read -r ticks0 vol0 invol0 ns0 < <(sample)
start=$(date +%s.%N)
sleep "$idle"
read -r ticks1 vol1 invol1 ns1 < <(sample)
end=$(date +%s.%N)
tmux -L "$SOCKET" send-keys Enter
for ((i = 0; i < 100; i++)); do
  [ -s "$WORK/status" ] && break
  sleep 0.1
done

python3 - "$(getconf CLK_TCK)" "$start" "$end" "$ticks0" "$ticks1" "$vol0" "$vol1" \
  "$invol0" "$invol1" "$ns0" "$ns1" <<'PY'
import sys
hz, start, end, t0, t1, v0, v1, i0, i1 = (float(x) for x in sys.argv[1:10])
ns0, ns1 = sys.argv[10:12]
wall = end - start
ticks = t1 - t0
share = ticks / hz / wall
print(f"idle wait without a time limit, {wall:.2f} s:")
print(f"  processor (utime + stime):   {share * 100:.3f} % of one core "
      f"({ticks:.0f} ticks of 1/{hz:.0f} s)   goal < 0.1 %: {'yes' if share < 0.001 else 'NO'}")
if ns0 != "-" and ns1 != "-":
    run = (float(ns1) - float(ns0)) / 1e9
    print(f"  processor (schedstat):       {run / wall * 100:.4f} % of one core ({run * 1000:.3f} ms)")
vol = v1 - v0
print(f"  voluntary context switches:   {vol:.0f} in all ({vol / wall:.1f} a second)"
      f"   goal < 10: {'yes' if vol < 10 else 'NO'}")
print(f"  involuntary context switches: {i1 - i0:.0f}")
PY
