#!/usr/bin/env bash
# kelvoran's own cost with many sessions of the user: a stand-in smbstatus prints N sessions of
# the account that runs the benchmark (a user the user database knows, as every session's is)
# from 4 addresses, each address's sessions in one smbd process (4 processes of this
# benchmark, started one after the other, stand in for them): as text for -p -n, as JSON for
# --json -p, no tree connect for -S, and both for a run with neither. kelvoran --sessions=samba
# runs as the hook runs it, at the first machine's tree connect (10.0.0.1, admitted) and at the
# last one's (10.0.0.4, or 10.0.0.N for fewer sessions: refused, it reads the JSON too). Beside it, the stand-in alone, run with
# each argument list kelvoran gave it (as a logging run of the stand-in saw them), one after the
# other as kelvoran runs them. Medians of RUNS runs (101 by default); kelvoran's peak memory from
# /usr/bin/time. Needs python3.
#   bash bench/samba_scale_bench.sh KELVORAN [RUNS] [SESSION-COUNTS...]
set -u
kelvoran=$(realpath "${1:?usage: bench/samba_scale_bench.sh KELVORAN [RUNS] [COUNTS...]}")
runs=${2:-101}
shift $(($# < 2 ? $# : 2))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(3 1000 10000)
work=$(mktemp -d)
processes=()
trap 'kill "${processes[@]}" 2>/dev/null; rm -rf "$work"' EXIT
for n in 1 2 3 4; do
  sleep 1000 &
  processes+=($!)
  sleep 0.02  # each starts after the one before, as the machines came
done
for n in "${counts[@]}"; do
  python3 - "$n" "$work" "${processes[@]}" "$(id -u)" "$(id -un)" <<'PY'
import json, sys
n, work, pids, uid, name = int(sys.argv[1]), sys.argv[2], sys.argv[3:7], int(sys.argv[7]), sys.argv[8]
sessions, rows = {}, []
for i in range(n):
    sid = str(1000000 + i)
    address = "10.0.0.%d" % (1 + i % 4)
    pid = pids[i % 4]
    sessions[sid] = {
        "session_id": sid,
        "server_id": {"pid": pid, "task_id": "0", "vnn": "4294967295", "unique_id": "1"},
        "uid": uid, "gid": 100, "username": name, "groupname": "users",
        "remote_machine": address, "hostname": "ipv4:%s:4000" % address,
        "session_dialect": "SMB3_11", "encryption": {"cipher": "-", "degree": "none"},
        "signing": {"cipher": "AES-128-GMAC", "degree": "partial"}}
    rows.append("%-7s %-12s %-12s %-41s %-17s %-20s %-20s" % (
        pid, str(uid), "100", "%s (ipv4:%s:4000)" % (address, address), "SMB3_11", "-",
        "partial(AES-128-GMAC)"))
head = {"timestamp": "2027-01-04T02:00:00.000000+0000", "version": "4.17.12-Debian",
        "smb_conf": "/etc/samba/smb.conf"}
for name, tables in (("p", {"sessions": sessions}), ("s", {"tcons": {}}),
                     ("b", {"sessions": sessions, "tcons": {}, "open_files": {}})):
    with open("%s/%s%d.json" % (work, name, n), "w") as out:
        json.dump(dict(head, **tables), out)
with open("%s/t%d.txt" % (work, n), "w") as out:
    out.write("\nSamba version 4.17.12-Debian\nPID     Username     Group        Machine"
              "                                   Protocol Version  Encryption           "
              "Signing              \n" + "-" * 136 + "\n" + "\n".join(rows) + "\n")
PY
  printf '#!/bin/sh\ncase "$*" in *-S*) exec cat %s ;; *-n*) exec cat %s ;; *-p*) exec cat %s ;; *) exec cat %s ;; esac\n' \
    "$work/s$n.json" "$work/t$n.txt" "$work/p$n.json" "$work/b$n.json" >"$work/stand$n"
  chmod 755 "$work/stand$n"
  last=$((n < 4 ? n : 4))
  for machine in 1 $last; do
    printf '#!/bin/sh\necho "$*" >>%s\nexec %s "$@"\n' "$work/runs$n.$machine" "$work/stand$n" \
      >"$work/logged$n.$machine"
    chmod 755 "$work/logged$n.$machine"
    python3 - "$kelvoran" "$work" "$n" "$runs" "$machine" "${processes[$((machine - 1))]}" "$(id -un)" <<'PY'
import statistics, subprocess, sys, time
kelvoran, work, n, runs, machine, pid, name = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5], sys.argv[6], sys.argv[7]
stand = "%s/stand%s" % (work, n)
def hook(program):
    return [kelvoran, "--sessions=samba", "--smbstatus=" + program, "--user=" + name,
            "--station=10.0.0.%s" % machine, "--smbd-pid=" + pid, "Q"]
status = subprocess.run(hook("%s/logged%s.%s" % (work, n, machine)), stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL).returncode
with open("%s/runs%s.%s" % (work, n, machine)) as log:
    lists = [line.split() for line in log]
alone, whole = [], []
for _ in range(runs):
    start = time.perf_counter()
    for arguments in lists:
        subprocess.run([stand] + arguments, stdout=subprocess.DEVNULL)
    alone.append(time.perf_counter() - start)
    start = time.perf_counter()
    subprocess.run(hook(stand), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    whole.append(time.perf_counter() - start)
peak = subprocess.run(["/usr/bin/time", "-f", "%M"] + hook(stand), capture_output=True, text=True)
a, w = statistics.median(alone) * 1000, statistics.median(whole) * 1000
print("%6s sessions of the user, machine %s (status %d; smbstatus %s): the stand-in alone %.2f ms, "
      "kelvoran %.2f ms, its own share %.2f ms, its peak memory %.1f MB"
      % (n, machine, status, "; ".join(" ".join(a for a in l if not a.startswith("--user")) for l in lists), a, w, w - a,
         int(peak.stderr.split()[-1]) / 1024))
PY
  done
done
