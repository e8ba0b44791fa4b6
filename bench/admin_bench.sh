#!/usr/bin/env bash
# The administrator's side, timed as whole processes (hyperfine -N, medians, in rounds of every
# command in turn):
#   1. the overview (--all-users) on a utmp file of 1,000 sessions beside `who` on the same file
#      (goal: at most 0.5 times who), and the JSON overview;
#   2. the overview of a Samba server of 100 and of 10,000 sessions, beside what it runs: a
#      stand-in smbstatus that writes a listing of that many sessions, as smbstatus --json
#      does, timed alone (kelvoran's own share; the real smbstatus's ratio is samba_bench.sh's);
#   3. an ssh login (a command run, key authentication, on loopback) through a real sshd with
#      PAM, without and with docs/pam.md's lines, in a private mount namespace (goal: at most
#      5 ms more): 20 logins of each in each of 5 alternating rounds, the medians of all 100.
#      Needs root and sshd; skipped with a note otherwise.
#   bash bench/admin_bench.sh KELVORAN
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/../tests/terminal/login_users.sh"  # sshd_files
kelvoran=$(realpath "${1:?usage: bench/admin_bench.sh KELVORAN}")
command -v hyperfine >/dev/null || {
  echo "admin: hyperfine is not installed: not measured"
  exit 0
}
work=$(mktemp -d /tmp/kelvoran-admin.XXXXXX)
chmod 755 "$work"
cleanup() {
  local pid
  for pid in $(cat "$work"/*.pid 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  [ -n "${bench_user:-}" ] && { userdel -f "$bench_user" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

# Each command of medians in 5 rounds of 20 runs, after 3 warm-up runs.
WARMUP=${WARMUP:-3}
RUNS=${RUNS:-20}

# ---- 1. 1,000 sessions in a utmp file: 400 users, a quarter of them from two machines, every
# login process this script (so that each one lives).
records=()
for i in $(seq 0 999); do
  user=u$((i % 400))
  machine=$((i % 400 < 100 ? i % 2 : 0))
  records+=("user,$$,pts/$i,$user,2026-03-15 09:$((i % 60 / 10))$((i % 10)):00,10.$((i % 400 / 200)).$((i % 200)).$((machine + 1))")
done
python3 "$here/../tests/support/write_utmp.py" "$work/utmp" "${records[@]}"
printf '[drives]\nC = "%s"\n\n[server]\nsource = "sessions"\nutmp = "%s"\n' "$work" "$work/utmp" \
  >"$work/site.toml"
read -r who overview json < <(medians "who $work/utmp" \
  "$kelvoran --site $work/site.toml --all-users" \
  "$kelvoran --site $work/site.toml --all-users --output=json")
printf 'overview, 1,000 sessions in utmp: kelvoran --all-users %.2f ms, who %.2f ms, ratio %s (goal <= 0.5); JSON %.2f ms\n' \
  "$overview" "$who" "$(ratio "$overview" "$who")" "$json"

# ---- 2. The Samba source's overview: kelvoran's own share beside a stand-in smbstatus.
samba_listing() {  # SESSIONS FILE: a listing as smbstatus --json writes it
  python3 - "$1" "$2" <<'EOF'
import json, sys
count = int(sys.argv[1])
sessions, tcons = {}, {}
for i in range(count):
    sid = str(1000000 + i)
    machine = "10.%d.%d.%d" % (i // 60000, i // 250 % 240, i % 250 + 1)
    server = {"pid": str(4000 + i), "task_id": "0", "vnn": "4294967295", "unique_id": str(i)}
    sessions[sid] = {"session_id": sid, "server_id": server, "uid": 2000 + i // 2, "gid": 100,
                     "username": "user%d" % (i // 2), "groupname": "users",
                     "remote_machine": machine, "hostname": "ipv4:%s:4%04d" % (machine, i % 10000),
                     "session_dialect": "SMB3_11",
                     "encryption": {"cipher": "-", "degree": "none"},
                     "signing": {"cipher": "AES-128-GMAC", "degree": "partial"}}
    tcons[str(3000000 + i)] = {"service": "home", "server_id": server,
                               "tcon_id": str(3000000 + i), "session_id": sid, "machine": machine,
                               "connected_at": "2027-01-04T08:%02d:00.000000+00:00" % (i % 60),
                               "encryption": {"cipher": "-", "degree": "none"},
                               "signing": {"cipher": "-", "degree": "none"}}
json.dump({"timestamp": "2027-01-04T09:00:00.000000+0000", "version": "4.17.12-Debian",
           "smb_conf": "/etc/samba/smb.conf", "sessions": sessions, "tcons": tcons,
           "open_files": {}}, open(sys.argv[2], "w"))
EOF
}
if [ "$(id -u)" -eq 0 ]; then
  for count in 100 10000; do
    samba_listing "$count" "$work/status$count.json"
    printf '#!/bin/sh\nexec cat %s\n' "$work/status$count.json" >"$work/stand-in$count"
    chmod 755 "$work/stand-in$count"
    read -r alone overview < <(medians "$work/stand-in$count --json" \
      "$kelvoran --sessions=samba --smbstatus=$work/stand-in$count --all-users")
    printf 'overview, Samba, %5d sessions (%s KB of listing): %.2f ms beside the stand-in'"'"'s %.2f ms: kelvoran'"'"'s own share %.2f ms\n' \
      "$count" "$(($(stat -c %s "$work/status$count.json") / 1024))" "$overview" "$alone" \
      "$(awk -v a="$overview" -v b="$alone" 'BEGIN { print a - b }')"
  done
else
  echo "overview, Samba: needs root (the source is root's): not measured"
fi

# ---- 3. An ssh login without and with the PAM lines.
if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/sshd ] || ! unshare -m true 2>/dev/null; then
  echo "ssh login with the PAM lines: needs root, sshd and a mount namespace: not measured"
  exit 0
fi
bench_user=kvbench$$
useradd -M -d "$work" -s /bin/sh "$bench_user" && usermod -p '*' "$bench_user"
mkdir "$work/bin"
cp "$kelvoran" "$work/bin/kelvoran"
sshd_files "$work" yes "$bench_user"
lines=$(awk '/^```$/ && !inside { inside = 1; next } inside && /^```$/ { exit } inside' \
  "$here/../docs/pam.md" | grep '^account ' | sed 's#/usr/bin/kelvoran#/usr/local/bin/kelvoran#')
cp /etc/pam.d/sshd "$work/pam.without"
awk -v lines="$lines" '/^@include common-account/ { print lines } { print }' /etc/pam.d/sshd \
  >"$work/pam.with"
cp "$work/pam.without" "$work/pam.sshd"
cat >"$work/namespace.sh" <<EOF
mount -t tmpfs -o mode=755 kelvoran-bench-run /run
mkdir -m 755 /run/sshd
install -m 664 /dev/null /run/utmp
mount -t tmpfs -o mode=755 kelvoran-bench-log /var/log
mount --bind '$work/pam.sshd' /etc/pam.d/sshd
mount --bind '$work/bin' /usr/local/bin
/usr/sbin/sshd -D -e -f '$work/sshd_config' 2>'$work/sshd.log' &
echo \$! >'$work/sshd.pid'
for _ in \$(seq 100); do grep -q 'Server listening' '$work/sshd.log' && break; sleep 0.1; done
login="ssh -F /dev/null -b 127.0.0.2 -i $work/client_key -p $port -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR $bench_user@127.0.0.1 true"
times() {  # FORM ROUND
  cat '$work/pam.'\$1 >'$work/pam.sshd'
  hyperfine -N -i --warmup 2 --runs 20 --export-json '$work/'\$1\$2.json "\$login" >/dev/null 2>&1
}
# In turn, in five rounds, so that a drift of the machine falls on both alike.
for round in 1 2 3 4 5; do times without \$round; times with \$round; done
kill \$(cat '$work/sshd.pid')
EOF
unshare -m bash "$work/namespace.sh"
json_median() { jq -s -r '[.[].results[0].times[]] | sort | .[length / 2 | floor] * 1000' "$@"; }
without=$(json_median "$work"/without?.json)
with=$(json_median "$work"/with?.json)
rounds=""
for round in 1 2 3 4 5; do
  rounds+=$(printf ' %.1f/%.1f' "$(json_median "$work/without$round.json")" "$(json_median "$work/with$round.json")")
done
echo "ssh login, each round's medians without/with the PAM lines (ms):$rounds"
printf 'ssh login (a command, key authentication): without the PAM lines %.1f ms, with them %.1f ms: %.2f ms more (goal <= 5 ms; medians of 100 each, in 5 alternating rounds)\n' \
  "$without" "$with" "$(awk -v a="$with" -v b="$without" 'BEGIN { print a - b }')"
