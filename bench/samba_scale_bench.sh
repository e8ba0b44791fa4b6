#!/usr/bin/env bash
# kelvoran's own cost with many sessions of the user: a stand-in smbstatus prints a JSON of
# N sessions of ann (from 4 addresses, one smbd process each) for -p and no tree connect for
# -S, and kelvoran --sessions=samba runs as the hook runs it; beside it the stand-in's two
# runs alone, side by side as kelvoran makes them. Medians of 31 runs; kelvoran's peak memory
# from /usr/bin/time. Needs python3.
#   bash bench/samba_scale_bench.sh KELVORAN
set -u
kelvoran=$(realpath "${1:?usage: bench/samba_scale_bench.sh KELVORAN}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 3 1000 10000; do
  python3 - "$n" >"$work/p$n.json" <<'PY'
import json, sys
n = int(sys.argv[1])
sessions = {}
for i in range(n):
    sid = str(1000000 + i)
    address = "10.0.0.%d" % (1 + i % 4)
    sessions[sid] = {
        "session_id": sid,
        "server_id": {"pid": str(2000000 + i), "task_id": "0", "vnn": "4294967295", "unique_id": "1"},
        "uid": 1001, "gid": 100, "username": "ann", "groupname": "users",
        "remote_machine": address, "hostname": "ipv4:%s:4000" % address,
        "session_dialect": "SMB3_11", "encryption": {"cipher": "-", "degree": "none"},
        "signing": {"cipher": "AES-128-GMAC", "degree": "partial"}}
print(json.dumps({"timestamp": "2027-01-04T02:00:00.000000+0000", "version": "4.17.12-Debian",
                  "smb_conf": "/etc/samba/smb.conf", "sessions": sessions}))
PY
  echo '{"timestamp": "x", "version": "4.17.12-Debian", "smb_conf": "/etc/samba/smb.conf", "tcons": {}}' \
    >"$work/s$n.json"
  printf '#!/bin/sh\ncase "$*" in *-S*) exec cat %s ;; *) exec cat %s ;; esac\n' \
    "$work/s$n.json" "$work/p$n.json" >"$work/stand$n"
  chmod 755 "$work/stand$n"
  python3 - "$kelvoran" "$work/stand$n" "$n" <<'PY'
import statistics, subprocess, sys, time
kelvoran, stand, n = sys.argv[1:4]
hook = [kelvoran, "--sessions=samba", "--smbstatus=" + stand, "--user=ann",
        "--station=10.0.0.1", "--smbd-pid=2000000", "Q"]
alone, whole = [], []
for _ in range(31):
    start = time.perf_counter()
    runs = [subprocess.Popen([stand, flag], stdout=subprocess.DEVNULL) for flag in ("-p", "-S")]
    for run in runs:
        run.wait()
    alone.append(time.perf_counter() - start)
    start = time.perf_counter()
    subprocess.run(hook, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    whole.append(time.perf_counter() - start)
peak = subprocess.run(["/usr/bin/time", "-f", "%M"] + hook, capture_output=True, text=True)
a, w = statistics.median(alone) * 1000, statistics.median(whole) * 1000
print("%6s sessions of the user: the stand-in alone %.2f ms, kelvoran %.2f ms, its own share "
      "%.2f ms, its peak memory %.1f MB" % (n, a, w, w - a,
                                            int(peak.stderr.split()[-1]) / 1024))
PY
done
