#!/usr/bin/env bash
# Makes the fixtures in fixtures/ from a real three-node cluster (tests/cluster/lib.sh) on the
# subnet 10.99.0: what smbstatus --json and ctdb print on a healthy cluster, with a node's ctdbd
# stopped and with a node stopped by CTDB. Run as root by hand when the fixtures need renewing;
# the run's own user names are replaced by kvuser and kvother, nothing else is changed.
# Usage: capture_fixtures.sh [FOLDER]   (default: the fixtures/ folder beside this script)
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/fixtures}
CLUSTER_NET=10.99.0
# shellcheck source=lib.sh
source "$here/lib.sh"
cluster_require
mkdir -p "$out"
cluster_start || exit 1
other=kvo$$
cluster_add_user "$other" "Other$$.y" || exit 1

# stable FILE: the run's names made stable.
stable() { sed -e "s/$CLUSTER_USER/kvuser/g" -e "s/$other/kvother/g" "$1"; }
# capture NAME N COMMAND...: the command's output on node N as fixtures/NAME, its status and
# standard error noted in the index.
capture() {
  local name=$1 node=$2 status
  shift 2
  cluster_in_node "$node" timeout 20 "$@" >"$out/$name.raw" 2>"$out/$name.err"
  status=$?
  local shown=$name
  if [ -s "$out/$name.raw" ]; then
    stable "$out/$name.raw" >"$out/$name"
  else
    shown="$name (no output)"
  fi
  rm -f "$out/$name.raw"
  {
    printf '%s: node %s, `%s`, status %s' "$shown" "$node" "${*/#\/tmp*/...}" "$status"
    [ -s "$out/$name.err" ] && printf ', standard error: %s' "$(tr '\n' ' ' <"$out/$name.err")"
    printf '\n'
  } >>"$out/index.txt"
  rm -f "$out/$name.err"
}
smbstatus_json() { echo smbstatus -s "$(cluster_node_conf "$1")" --json; }

: >"$out/index.txt"
cluster_client_open c1 0
cluster_client_open c2 1
cluster_client_open c1 2
cluster_client_open c2 2 work "$other" "Other$$.y"
cluster_wait_session 1 c1
cluster_wait_session 1 c2
cluster_wait_session 1 c2 "$other"
while [ "$(cluster_session_count 1 c1)" -lt 2 ]; do sleep 0.2; done

# shellcheck disable=SC2046
capture smbstatus_three_nodes.json 1 $(smbstatus_json 1)
capture ctdb_nodestatus_healthy.txt 1 ctdb -X nodestatus all
capture ctdb_pnn.txt 1 ctdb pnn

cluster_stop_ctdbd 2
cluster_wait_no_session 0 c2 "$other"
# shellcheck disable=SC2046
capture smbstatus_node2_down.json 0 $(smbstatus_json 0)
capture ctdb_nodestatus_node2_down.txt 0 ctdb -X nodestatus all
capture ctdb_nodestatus_node2_down_text.txt 0 ctdb nodestatus all
# shellcheck disable=SC2046
capture smbstatus_local_ctdbd_down.json 2 $(smbstatus_json 2)
capture ctdb_local_ctdbd_down.txt 2 ctdb -X nodestatus all

cluster_start_ctdbd 2
cluster_wait_for 60 "a healthy cluster" cluster_healthy 0 || exit 1
cluster_ctdb 1 stop >/dev/null
sleep 1
capture ctdb_nodestatus_node1_stopped.txt 0 ctdb -X nodestatus all
cluster_ctdb 1 continue >/dev/null
echo "fixtures in $out"
