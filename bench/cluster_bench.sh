#!/usr/bin/env bash
# The Samba source in a CTDB cluster, on the tests' real three-node cluster (tests/cluster/lib.sh):
#   1. the cluster's start-up (ctdbd on three nodes until CTDB calls every node OK, the three
#      clustered smbd listening, the user made) and its teardown (everything stopped by its pid,
#      the namespaces, the bridge, the user and the folders removed), over three cycles
#   2. one check on node 1 (kelvoran --sessions=samba for a user at a machine through node 1, with
#      a second machine through node 2: smbstatus and ctdb side by side) beside
#      `smbstatus --json` alone on that node (goal: at most 1.10 times), with ctdb alone beside
# Medians of hyperfine runs (-N, no shell), run inside node 1's namespace as the hook runs.
# Needs root, Samba, CTDB and network namespaces; without them it says so and measures nothing.
#   bash bench/cluster_bench.sh KELVORAN
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"  # median, ratio
kelvoran=$(realpath "${1:?usage: bench/cluster_bench.sh KELVORAN}")
cycles=3

# One cycle in a process of its own: start, then (the first time) the check's figures, then the
# teardown; its figures on standard output as "cycle START_MS TEARDOWN_MS".
if [ "${2:-}" = --cycle ]; then
  source "$here/../tests/cluster/lib.sh"
  cluster_start >/dev/null || exit 1
  if [ "${3:-}" = measure ]; then
    cluster_client_open c1 1
    cluster_client_open c2 2
    cluster_wait_session 1 c1 && cluster_wait_session 1 c2 || exit 1
    pid=$(cluster_smbstatus 1 --json | jq -r --arg a "$(cluster_client_addr c1)" \
      '[.sessions[] | select(.remote_machine == $a and .server_id.vnn == "1")
        | .server_id.pid][0]')
    conf=$(cluster_node_conf 1)
    check="$kelvoran --sessions=samba --smb-conf=$conf --ctdbd-socket=$(cluster_ctdb_socket 1)"
    check+=" --user=$CLUSTER_USER --station=$(cluster_client_addr c1) --smbd-pid=$pid"
    status="smbstatus -s $conf --json"
    ctdb="env CTDB_SOCKET=$(cluster_ctdb_socket 1) ctdb -X nodestatus all"
    # The three in turn, in rounds (medians), inside node 1's namespace.
    read -r status_ms check_ms ctdb_ms < <(IN_NAMESPACE=$(cluster_ns 1) medians "$status" "$check" "$ctdb")
    [ -n "$ctdb_ms" ] || exit 1
    echo "check $status_ms $check_ms $ctdb_ms"
    # The check's answer, to show that it saw the other node.
    cluster_in_node 1 $check >/dev/null 2>&1
    echo "answer $?"
  fi
  start=$CLUSTER_START_MS
  cluster_teardown 2>/dev/null
  echo "cycle $start $CLUSTER_TEARDOWN_MS"
  exit 0
fi

for tool in hyperfine jq; do
  if ! command -v "$tool" >/dev/null; then
    echo "cluster: $tool is not installed: not measured"
    exit 0
  fi
done
if ! (source "$here/../tests/cluster/lib.sh" && cluster_require >/dev/null); then
  echo "cluster: needs root, Samba, CTDB and network namespaces: not measured"
  exit 0
fi

starts=()
teardowns=()
for ((i = 1; i <= cycles; i++)); do
  mode=""
  [ "$i" -eq 1 ] && mode=measure
  out=$(bash "$0" "$kelvoran" --cycle "$mode") || {
    echo "cluster: cycle $i failed: $out"
    exit 1
  }
  read -r _ start teardown < <(grep '^cycle ' <<<"$out")
  starts+=("$start")
  teardowns+=("$teardown")
  [ -n "$mode" ] && read -r _ status check ctdb < <(grep '^check ' <<<"$out") &&
    read -r _ answer < <(grep '^answer ' <<<"$out")
done
printf 'cluster: start-up %.1f s, teardown %.1f s (medians of %d cycles; start-ups %s ms, teardowns %s ms)\n' \
  "$(awk -v a="$(printf '%s\n' "${starts[@]}" | median)" 'BEGIN { print a / 1000 }')" \
  "$(awk -v a="$(printf '%s\n' "${teardowns[@]}" | median)" 'BEGIN { print a / 1000 }')" "$cycles" \
  "${starts[*]}" "${teardowns[*]}"
printf 'cluster: one check on node 1 %.1f ms (status %s), smbstatus --json alone %.1f ms, ratio %s (goal <= 1.10); ctdb -X nodestatus all alone %.1f ms\n' \
  "$check" "$answer" "$status" "$(ratio "$check" "$status")" \
  "$ctdb"
