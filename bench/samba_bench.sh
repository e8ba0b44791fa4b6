#!/usr/bin/env bash
# The Samba source's speed, with a real smbd (the tests' private server, tests/samba/lib.sh):
#   1. kelvoran --sessions=samba, and its overview (--all-users), beside `smbstatus --json`
#      alone, with 3 and with 100 sessions on the server (goal: at most 1.10 times smbstatus
#      alone)
#   2. a whole client connect (session setup, tree connect, log off) to a share without a hook,
#      with `root preexec = smbstatus --json` and with the kelvoran hook; the hook's cost is what
#      it adds to the connect, beside what smbstatus alone adds (goal: at most 1.10 times)
# Medians of hyperfine runs (-N, no shell). Needs root, Samba and network namespaces; without
# them it says so and measures nothing.
#   bash bench/samba_bench.sh KELVORAN
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"  # medians, ratio
kelvoran=$(realpath "${1:?usage: bench/samba_bench.sh KELVORAN}")
if ! command -v hyperfine >/dev/null; then
  echo "samba: hyperfine is not installed: not measured"
  exit 0
fi
# The tests' helpers; a skip there (exit 77) is only a note here.
(
  source "$here/../tests/e2e/lib.sh" "$kelvoran"
  source "$here/../tests/samba/lib.sh"
  samba_require >/dev/null
) || {
  echo "samba: needs root, Samba and network namespaces: not measured"
  exit 0
}
source "$here/../tests/e2e/lib.sh" "$kelvoran"
source "$here/../tests/samba/lib.sh"
samba_require

hook="--sessions=samba --smb-conf=$SAMBA_CONF --user=%u --station=%I --smbd-pid=%d"
samba_start "[plain]
  path = $SAMBA_DIR/shares/home
[statusonly]
  path = $SAMBA_DIR/shares/home
  root preexec = /usr/bin/smbstatus --json -s $SAMBA_CONF
  root preexec close = yes
[checked]
  path = $SAMBA_DIR/shares/home
  root preexec = $kelvoran $hook
  root preexec close = yes"
samba_user ann
samba_user bob
samba_user carol
for n in 1 2 3 4; do samba_machine "$n"; done
ann=ann$SAMBA_RUN
for n in 1 2 3; do samba_connect "$n" "$ann" home || exit 1; done
samba_wait_sessions 3 || exit 1


check=("$kelvoran" --sessions=samba "--smb-conf=$SAMBA_CONF" "--user=$ann" --station=10.77.0.11)
connect() {  # SHARE
  echo ip netns exec "${SAMBA_NET}c4" smbclient "//kelvorantest/$1" -I "$SAMBA_IPV4" \
    -U "carol$SAMBA_RUN%$SAMBA_PASSWORD" -c exit
}
figures() {  # SESSIONS
  local status alone plain statusonly checked standin standing own
  # A stand-in smbstatus that writes what the real one wrote shows kelvoran's own share alone,
  # which the real smbstatus's spread hides.
  smbstatus -s "$SAMBA_CONF" --json >"$WORK/status.json"
  printf '#!/bin/sh\nexec cat %s\n' "$WORK/status.json" >"$WORK/stand-in"
  chmod 755 "$WORK/stand-in"
  read -r status alone standin standing < <(medians "smbstatus -s $SAMBA_CONF --json" \
    "${check[*]}" "$WORK/stand-in --json" "${check[*]} --smbstatus=$WORK/stand-in")
  own=$(awk -v a="$standing" -v b="$standin" 'BEGIN { print a - b }')
  printf 'samba, %3d sessions: kelvoran %.1f ms, smbstatus --json alone %.1f ms, ratio %s (goal <= 1.10)\n' \
    "$1" "$alone" "$status" "$(ratio "$alone" "$status")"
  printf '  kelvoran'"'"'s own share, beside a stand-in smbstatus: %.2f ms, ratio %s\n' "$own" \
    "$(ratio "$(awk -v a="$status" -v b="$own" 'BEGIN { print a + b }')" "$status")"
  local overview_status overview
  read -r overview_status overview < <(medians "smbstatus -s $SAMBA_CONF --json" \
    "$kelvoran --sessions=samba --smb-conf=$SAMBA_CONF --all-users")
  printf 'samba, %3d sessions: the overview (--all-users) %.1f ms, smbstatus --json alone %.1f ms, ratio %s (goal <= 1.10)\n' \
    "$1" "$overview" "$overview_status" "$(ratio "$overview" "$overview_status")"
  read -r plain statusonly checked < <(medians "$(connect plain)" "$(connect statusonly)" \
    "$(connect checked)")
  local hook status_hook
  hook=$(awk -v a="$checked" -v b="$plain" 'BEGIN { print a - b }')
  status_hook=$(awk -v a="$statusonly" -v b="$plain" 'BEGIN { print a - b }')
  printf 'samba, %3d sessions: a connect %.1f ms; with smbstatus as its hook %.1f ms, with kelvoran %.1f ms:\n' \
    "$1" "$plain" "$statusonly" "$checked"
  printf '  the hook adds %.1f ms, smbstatus alone %.1f ms, ratio %s (goal <= 1.10)\n' \
    "$hook" "$status_hook" "$(ratio "$hook" "$status_hook")"
}
figures 3
# 97 more: bob's sessions from the four machines, and one more of ann's.
samba_connect 4 "$ann" projects || exit 1
for i in $(seq 96); do
  samba_connect $((i % 4 + 1)) "bob$SAMBA_RUN" home || exit 1
done
samba_wait_sessions 100 || exit 1
figures 100
