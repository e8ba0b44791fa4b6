#!/usr/bin/env bash
# The Samba source on a real three-node cluster (lib.sh): one cluster start, then the cases in
# order against it.
#  - each node keeps its databases in its own folder, and every node's smbstatus lists the
#    sessions of all nodes, each with its node (the ground under everything else);
#  - the root preexec hook: with the user at a first machine through node 0, the hook on node 1
#    refuses a second machine, the hook on node 2 admits the first machine, and the first
#    machine's session keeps working;
#  - reports: with the user at c1 through node 1 and at c2 through node 2, the report on node 1
#    names c2 with its node (DOS, text and JSON, Q), and the report on node 2 names c1 with its;
#    the own session is found by node and process together, so node 2's pid given on node 1 is
#    not this workstation's; --check names the node;
#  - after node 2's smbd is stopped, its sessions no longer count;
#  - with node 2's ctdbd stopped, the run on node 1 ends with 255 and one line (never 0 while
#    c2 has a session on live node 0), and so does the run on node 2 itself.
# Where a cluster cannot be made (not root, no namespaces, a tool missing) the test says so and
# is skipped (77).
# Usage: cluster_test.sh KELVORAN
set -u
here=$(cd "$(dirname "$0")" && pwd)
kelvoran=$(realpath "${1:?the kelvoran executable}")
# shellcheck source=lib.sh
source "$here/lib.sh"
cluster_require

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The hook, as docs/samba.md gives it, with the node's own configuration and ctdbd's socket.
hook="$kelvoran --sessions=samba --smb-conf=@CONF@ --ctdbd-socket=@SOCKET@ --user=%u"
hook+=" --station=%I --smbd-pid=%d"
CLUSTER_SHARE_LINES=""
CLUSTER_EXTRA_SHARES="[guarded]
	path = @SHARE@
	read only = no
	root preexec = $hook
	root preexec close = yes"
if ! cluster_start; then
  echo "the cluster did not start" >&2
  exit 1
fi
echo "cluster up in $CLUSTER_START_MS ms (subnet $CLUSTER_NET.0/24)"
net=$CLUSTER_NET
user=$CLUSTER_USER
work=$CLUSTER_DIR/test
mkdir -p "$work"

# The pid of the smbd that serves USER from client C on node N, as smbstatus on node N shows it.
smbd_pid() {  # N C
  cluster_smbstatus "$1" --json 2>/dev/null |
    jq -r --arg a "$(cluster_client_addr "$2")" --arg u "$user" --arg v "$1" \
      '[.sessions[] | select(.remote_machine == $a and .username == $u and .server_id.vnn == $v)
        | .server_id.pid][0] // empty'
}

# kelvoran on node N as the hook would run it for client C's session there (its smbd's pid), or
# with no PID as a run by hand (which lists every other machine, not only those that came first);
# standard output in $work/out, standard error in $work/err, $status.
run_on() {  # N C PID ARGS...
  local node=$1 client=$2 pid=$3
  shift 3
  cluster_in_node "$node" setsid -w timeout 60 "$kelvoran" --sessions=samba \
    --smb-conf="$(cluster_node_conf "$node")" --ctdbd-socket="$(cluster_ctdb_socket "$node")" \
    --user="$user" \
    --station="$(cluster_client_addr "$client")" ${pid:+--smbd-pid="$pid"} "$@" \
    </dev/null >"$work/out" 2>"$work/err"
  status=$?
}

expect_status() {  # EXPECTED WHAT
  [ "$status" -eq "$1" ] ||
    fail "$2: exit status $status, expected $1 (stderr: $(head -c 400 "$work/err"))"
}
expect_out_has() {  # TEXT WHAT
  grep -qF -- "$1" "$work/out" || fail "$2: the report lacks '$1': $(cat "$work/out")"
}
expect_out_lacks() {  # TEXT WHAT
  grep -qF -- "$1" "$work/out" && fail "$2: the report has '$1': $(cat "$work/out")"
  return 0
}
# Standard error is one line that holds TEXT.
expect_err_line() {  # TEXT WHAT
  local lines
  lines=$(wc -l <"$work/err")
  [ "$lines" -eq 1 ] || fail "$2: $lines lines on standard error, expected 1: $(cat "$work/err")"
  grep -qF -- "$1" "$work/err" || fail "$2: standard error lacks '$1': $(cat "$work/err")"
}
expect_field() {  # FILTER EXPECTED WHAT
  local got
  got=$(jq -c "$1" "$work/out" 2>&1)
  [ "$got" = "$2" ] || fail "$3: $1 is $got, expected $2"
}

# ---- Each node keeps its databases in its own folder (the password database that one
# smbpasswd wrote is on every node), and every node lists every node's sessions, each with its
# node.
for n in 0 1 2; do
  [ -s "$(cluster_ctdb_base "$n")/var/persistent/passdb.tdb.$n" ] ||
    fail "node $n keeps no password database in its own folder"
done
cluster_client_open c1 0
c1_on_0=$CLUSTER_CLIENT_PID
cluster_client_open c2 1
c2_on_1=$CLUSTER_CLIENT_PID
for n in 0 1 2; do
  cluster_wait_session "$n" c1 && cluster_wait_session "$n" c2 ||
    fail "node $n does not list both sessions"
  got=$(cluster_smbstatus "$n" --json | jq -c --arg u "$user" \
    '[.sessions[] | select(.username == $u) | [.remote_machine, .server_id.vnn]] | sort')
  [ "$got" = "[[\"$net.21\",\"0\"],[\"$net.22\",\"1\"]]" ] ||
    fail "node $n lists $got, expected c1 on node 0 and c2 on node 1"
  [ "$(cluster_ctdb "$n" pnn)" = "$n" ] || fail "ctdb pnn on node $n is not $n"
done
cluster_stop_pid "$c1_on_0"
cluster_stop_pid "$c2_on_1"
cluster_wait_no_session 0 c1 && cluster_wait_no_session 0 c2 || fail "the sessions did not end"

# ---- The hook: a second machine is refused on another node, the first admitted on a third.
cluster_client_open c1 0 guarded
first=$CLUSTER_CLIENT_PID
first_fd=$CLUSTER_CLIENT_FD
cluster_client_works "$first_fd" first-connected ||
  fail "hook on node 0: the first machine was refused: $(cat "$CLUSTER_DIR/client.c1.log")"
cluster_wait_session 1 c1 || fail "the first machine is not logged in through node 0"
out=$(cluster_client_once c2 1 guarded ls)
grep -q NT_STATUS_ACCESS_DENIED <<<"$out" ||
  fail "hook on node 1: the second machine was not refused: $out"
out=$(cluster_client_once c1 2 guarded ls) ||
  fail "hook on node 2: the first machine was refused: $out"
# The first machine's own session through node 0 still works.
cluster_client_works "$first_fd" first-keeps-working ||
  fail "the first machine's session no longer works"
cluster_stop_pid "$first"
cluster_wait_no_session 1 c1 || fail "the first machine's session did not end"

# ---- Reports: c1 through node 1, c2 through node 2, as runs by hand: at a tree
# connect of c1 (which came first) c2 would not count.
cluster_client_open c1 1
cluster_client_open c2 2
cluster_wait_session 1 c2 && cluster_wait_session 2 c1 || fail "the report sessions are not seen"
pid1=$(smbd_pid 1 c1)
pid2=$(smbd_pid 2 c2)
[ -n "$pid1" ] && [ -n "$pid2" ] || fail "no smbd pids for the report sessions"

run_on 1 c1 "" --output=text
expect_status 1 "node 1, text"
expect_out_has "from $net.22 (node 2)" "node 1, text"
expect_out_lacks "$net.21" "node 1, text"
cp "$work/out" "$work/report-node1.txt"
run_on 1 c1 ""
expect_status 1 "node 1, DOS"
expect_out_has "from $net.22 (node 2)" "node 1, DOS"
run_on 1 c1 "" Q
expect_status 1 "node 1, Q"
run_on 1 c1 "" --output=json
expect_status 1 "node 1, JSON"
expect_field '[.count, (.others | length)]' '[1,1]' "node 1, JSON"
expect_field '.others[0].description' "\"from $net.22 (node 2): work\"" "node 1, JSON"
expect_field '.others[0].cluster_node' '2' "node 1, JSON"
expect_field '.others[0].network' "\"$(printf '%02X' ${net//./ } 22)\"" "node 1, JSON"

run_on 1 c1 "" --check
expect_status 0 "node 1, --check"
expect_out_has "Samba cluster: this is node 1 of 3" "node 1, --check"
# The overview on node 1: the user at both clients, through both nodes; it names no workstation.
overview_on() {  # N ARGS...
  local node=$1
  shift
  cluster_in_node "$node" setsid -w timeout 60 "$kelvoran" --sessions=samba \
    --smb-conf="$(cluster_node_conf "$node")" --ctdbd-socket="$(cluster_ctdb_socket "$node")" \
    --all-users "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
}
overview_on 1 --output=json
expect_status 1 "the overview on node 1"
expect_field "[.users[] | select(.user == \"$user\") | [.count, ([.stations[].cluster_node] | sort)]]" \
  '[[2,[1,2]]]' "the overview on node 1"
run_on 2 c2 "" --output=text
expect_status 1 "node 2, text"
expect_out_has "from $net.21 (node 1)" "node 2, text"
run_on 2 c2 "" --output=json
expect_field '.others[0].cluster_node' '1' "node 2, JSON"

# The own session is this node's: node 2's smbd pid named on node 1 is no session of node 1
# (unless node 1 happens to have a session of the user from c2 with that pid, which it has not).
run_on 1 c2 "$pid2"
expect_status 255 "node 2's pid on node 1"
expect_err_line "kelvoran: smbstatus lists no session of $user from $net.22 in smbd process $pid2 on node 1" \
  "node 2's pid on node 1"

# ---- After node 2's smbd is stopped, its sessions no longer count.
cluster_stop_smbd 2
cluster_wait_no_session 1 c2 || fail "node 2's session is still listed after its smbd stopped"
run_on 1 c1 "$pid1" --output=json
expect_status 0 "node 2's smbd stopped"
expect_field '.count' '0' "node 2's smbd stopped"

# ---- With node 2's ctdbd stopped, never 0 while c2 has a session on live node 0.
cluster_client_open c2 0
cluster_wait_session 1 c2 || fail "c2 through node 0 is not seen"
cluster_stop_ctdbd 2
cluster_wait_for 20 "node 1 to see node 2 disconnected" cluster_sees_disconnected 1 2 ||
  fail "node 1 does not see node 2 disconnected"
run_on 1 c1 "$pid1"
[ "$status" -ne 0 ] || fail "node 2's ctdbd stopped: status 0 while c2 is on node 0"
expect_status 255 "node 2's ctdbd stopped"
expect_err_line "kelvoran: the cluster cannot be seen whole: node 2 ($net.13) is disconnected" \
  "node 2's ctdbd stopped"
overview_on 1
expect_status 255 "the overview, node 2's ctdbd stopped"
expect_err_line "kelvoran: the cluster cannot be seen whole: node 2 ($net.13) is disconnected" \
  "the overview, node 2's ctdbd stopped"
# On node 2 itself nothing can be asked.
run_on 2 c1 1
expect_status 255 "on node 2, its ctdbd stopped"
expect_err_line "kelvoran: the cluster cannot be seen whole: /usr/bin/smbstatus cannot reach this node's ctdbd (Connection refused)" \
  "on node 2, its ctdbd stopped"

echo "a report from node 1:"
cat "$work/report-node1.txt"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
