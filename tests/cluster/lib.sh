# A real Samba cluster on this machine for the tests, sourced by a test script: three nodes,
# each a network namespace with a ctdbd and a clustered smbd of its own, and two client
# namespaces, all on a bridge made for this run. Every name (namespaces, bridge, veths, user,
# folder) carries this run's id, so runs at the same time never meet; the bridge has no address
# in the machine's own namespace, so no traffic leaves the test's subnet. Everything is stopped
# by its pid and removed on exit, also when a test fails (cluster_teardown, from the EXIT trap).
#
#   cluster_require              exits 77 (skipped) with one line where a cluster cannot be made
#   cluster_start                makes and starts it all; waits (bounded) until CTDB is healthy
#                                and every smbd listens; CLUSTER_START_MS is how long it took
#   cluster_teardown             stops and removes everything; CLUSTER_TEARDOWN_MS, how long
#
# Nodes are numbered as CTDB numbers them (the pnn, from 0): node N has the address
# $CLUSTER_NET.1(N+1) and its own folder $CLUSTER_DIR/nodeN; clients 1 and 2 are
# $CLUSTER_NET.21 and .22. Settings read by cluster_start:
#   CLUSTER_GLOBAL_LINES  extra lines of [global]
#   CLUSTER_SHARE_LINES   extra lines of the share [work] (the folder $CLUSTER_DIR/share)
#   CLUSTER_EXTRA_SHARES  more shares, whole
# In these, @CONF@ is the node's smb.conf, @SOCKET@ its ctdbd's socket and @SHARE@ the common
# share folder.

set -u

CLUSTER_NODES=3
CLUSTER_ID=$$
# The third byte of the subnet from this run's pid, unless the caller chose the subnet. It exists
# only on this run's own bridge, so another run with the same byte cannot meet it either.
CLUSTER_NET=${CLUSTER_NET:-10.99.$(($$ % 254 + 1))}
CLUSTER_DIR=""
CLUSTER_USER=kvc$$
CLUSTER_PASSWORD=Secret$$.x
CLUSTER_BRIDGE=kvb$$
CLUSTER_START_MS=0
CLUSTER_TEARDOWN_MS=0
# The wait for a healthy cluster and for each smbd (seconds); a cluster on this machine takes
# about 7 s.
CLUSTER_WAIT=60
_cluster_namespaces=()
_cluster_links=()
_cluster_users=()
_cluster_torn_down=0

cluster_log() { echo "cluster: $*" >&2; }

_cluster_now_ms() { date +%s%3N; }

# The namespace of node N (0, 1, 2) or of client C (c1, c2).
cluster_ns() { echo "kvc$CLUSTER_ID-$1"; }

cluster_node_addr() { echo "$CLUSTER_NET.1$(($1 + 1))"; }
cluster_client_addr() { echo "$CLUSTER_NET.2${1#c}"; }
cluster_node_conf() { echo "$CLUSTER_DIR/node$1/smb.conf"; }
cluster_ctdb_base() { echo "$CLUSTER_DIR/node$1/ctdb"; }
cluster_ctdb_socket() { echo "$CLUSTER_DIR/node$1/ctdb/run/ctdbd.socket"; }

cluster_require() {
  local tool
  if [ "$(id -u)" -ne 0 ]; then
    echo "a cluster needs root (network namespaces, ctdbd, smbd): skipped"
    exit 77
  fi
  for tool in ip ss jq ctdbd ctdb smbd smbstatus smbclient smbpasswd useradd userdel timeout setsid; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
      echo "$tool is not installed: skipped"
      exit 77
    fi
  done
  local probe="kvc$CLUSTER_ID-probe"
  if ! ip netns add "$probe" 2>/dev/null; then
    echo "a network namespace cannot be made here (ip netns add): skipped"
    exit 77
  fi
  if ! ip link add "kvp$CLUSTER_ID" type bridge 2>/dev/null; then
    ip netns delete "$probe"
    echo "a bridge cannot be made here (ip link add type bridge): skipped"
    exit 77
  fi
  ip link delete "kvp$CLUSTER_ID"
  if ! ip netns exec "$probe" ip link set lo up 2>/dev/null; then
    ip netns delete "$probe"
    echo "a command cannot be run in a network namespace here (ip netns exec): skipped"
    exit 77
  fi
  ip netns delete "$probe"
}

# Runs a command in node N's namespace with the node's CTDB variables.
cluster_in_node() {  # N COMMAND...
  local node=$1
  shift
  ip netns exec "$(cluster_ns "$node")" \
    env CTDB_TEST_MODE=yes CTDB_BASE="$(cluster_ctdb_base "$node")" "$@"
}

# A daemon of node N in a session of its own, so that nothing it sends to its process group
# reaches the test; the pid left in $! is the daemon's own (setsid and ip netns exec both exec).
_cluster_daemon() {  # N LOG COMMAND...
  local node=$1 log=$2
  shift 2
  setsid ip netns exec "$(cluster_ns "$node")" \
    env CTDB_TEST_MODE=yes CTDB_BASE="$(cluster_ctdb_base "$node")" "$@" </dev/null >>"$log" 2>&1 &
}

# ctdb on node N, with a time limit.
cluster_ctdb() {  # N ARGS...
  local node=$1
  shift
  cluster_in_node "$node" timeout 10 ctdb "$@"
}

# smbstatus on node N with the node's configuration, with a time limit.
cluster_smbstatus() {  # N ARGS...
  local node=$1
  shift
  cluster_in_node "$node" timeout 20 smbstatus -s "$(cluster_node_conf "$node")" "$@"
}

# ---- making the network

# A name of this run that is already there was left by an earlier run with this pid that was
# killed before it could clean up: this run stops rather than use or remove it.
_cluster_network() {
  local n veth ns addr
  if ip link show "$CLUSTER_BRIDGE" >/dev/null 2>&1 ||
    ip netns list | grep -q "^kvc$CLUSTER_ID-"; then
    cluster_log "names of an earlier run with id $CLUSTER_ID are still there (ip netns list)"
    return 1
  fi
  ip link add "$CLUSTER_BRIDGE" type bridge || return 1
  _cluster_links+=("$CLUSTER_BRIDGE")
  ip link set "$CLUSTER_BRIDGE" up || return 1
  for n in 0 1 2 c1 c2; do
    ns=$(cluster_ns "$n")
    veth="kv$CLUSTER_ID${n}"
    if [[ $n == c* ]]; then
      addr=$(cluster_client_addr "$n")
    else
      addr=$(cluster_node_addr "$n")
    fi
    ip netns add "$ns" || return 1
    _cluster_namespaces+=("$ns")
    ip link add "$veth" type veth peer name "${veth}p" || return 1
    _cluster_links+=("$veth")
    ip link set "${veth}p" netns "$ns" &&
      ip link set "$veth" master "$CLUSTER_BRIDGE" up &&
      ip -n "$ns" link set lo up &&
      ip -n "$ns" link set "${veth}p" name eth0 &&
      ip -n "$ns" addr add "$addr/24" dev eth0 &&
      ip -n "$ns" link set eth0 up || return 1
  done
}

# ---- the configuration of each node

_cluster_configure_node() {  # N
  local node=$1 base conf dir
  base=$(cluster_ctdb_base "$node")
  conf=$(cluster_node_conf "$node")
  dir="$CLUSTER_DIR/node$node"
  mkdir -p "$base/events/legacy" "$base/run" "$base/var" \
    "$dir"/{private,lock,state,cache,pid,ncalrpc,log}
  local n
  for n in 0 1 2; do cluster_node_addr "$n"; done >"$base/nodes"
  # ctdbd runs with --interactive, so it logs to its standard error (log/ctdbd.out). The test
  # mode puts the configuration, socket, pid file, nodes file and tunables under CTDB_BASE, but
  # not the databases: without their folders named here, every run's nodes would share
  # /var/lib/ctdb (and its recovery files).
  mkdir -p "$base/var/volatile" "$base/var/persistent" "$base/var/state"
  cat >"$base/ctdb.conf" <<EOF
[logging]
	log level = NOTICE
[database]
	volatile database directory = $base/var/volatile
	persistent database directory = $base/var/persistent
	state database directory = $base/var/state
[cluster]
	node address = $(cluster_node_addr "$node")
	leader timeout = 3
EOF
  echo "ElectionTimeout=1" >"$base/ctdb.tunables"
  cat >"$conf" <<EOF
[global]
	clustering = yes
	ctdbd socket = $(cluster_ctdb_socket "$node")
	netbios name = KVCLUSTER
	workgroup = KVTEST
	server role = standalone server
	interfaces = $(cluster_node_addr "$node")
	bind interfaces only = yes
	smb ports = 445
	disable netbios = yes
	private dir = $dir/private
	lock directory = $dir/lock
	state directory = $dir/state
	cache directory = $dir/cache
	pid directory = $dir/pid
	ncalrpc dir = $dir/ncalrpc
	log file = $dir/log/smbd.log
	max log size = 0
	log level = 1
	passdb backend = tdbsam
	load printers = no
	printing = bsd
	printcap name = /dev/null
	disable spoolss = yes
	usershare max shares = 0
${CLUSTER_GLOBAL_LINES:-}

[work]
	path = $CLUSTER_DIR/share
	read only = no
${CLUSTER_SHARE_LINES:-}

${CLUSTER_EXTRA_SHARES:-}
EOF
  sed -i -e "s|@CONF@|$conf|g" -e "s|@SOCKET@|$(cluster_ctdb_socket "$node")|g" \
    -e "s|@SHARE@|$CLUSTER_DIR/share|g" "$conf"
}

# ---- starting and waiting

# The cluster is healthy when CTDB calls every node OK: `ctdb nodestatus all` exits with the
# flags of all nodes ORed, so 0 is all OK. (`ctdb status` also shows the recovery mode, but takes
# a second each time; a node is not OK before its first recovery has ended.)
cluster_healthy() {  # N (the node asked)
  local var n
  for n in 0 1 2; do
    var="CLUSTER_CTDBD_PID_$n"
    if [ -n "${!var:-}" ] && ! kill -0 "${!var}" 2>/dev/null; then
      cluster_log "ctdbd of node $n has ended"
      return 2
    fi
  done
  cluster_ctdb "$1" nodestatus all >/dev/null 2>&1 || return 1
}

# Every node OK and the recovery mode NORMAL, as `ctdb status` on node N tells (it takes a
# second).
cluster_settled() {  # N
  local out
  out=$(cluster_ctdb "$1" status 2>/dev/null) || return 1
  [ "$(grep -c '^pnn:.*OK' <<<"$out")" -eq "$CLUSTER_NODES" ] &&
    grep -q '^Recovery mode:NORMAL' <<<"$out"
}

# smbd of node N answers on port 445 (a negotiate with smbclient -L would need a user).
_cluster_smbd_listens() {  # N
  local var="CLUSTER_SMBD_PID_$1"
  if ! kill -0 "${!var}" 2>/dev/null; then
    cluster_log "smbd of node $1 has ended:"
    tail -n 5 "$CLUSTER_DIR/node$1/log/smbd.out" "$CLUSTER_DIR/node$1/log/smbd.log" >&2
    return 2
  fi
  ip netns exec "$(cluster_ns "$1")" ss -Hltn "sport = :445" 2>/dev/null | grep -q . || return 1
}

cluster_start_ctdbd() {  # N
  _cluster_daemon "$1" "$CLUSTER_DIR/node$1/log/ctdbd.out" ctdbd --interactive
  eval "CLUSTER_CTDBD_PID_$1=$!"
}

cluster_start_smbd() {  # N
  _cluster_daemon "$1" "$CLUSTER_DIR/node$1/log/smbd.out" \
    smbd --foreground --no-process-group -s "$(cluster_node_conf "$1")"
  eval "CLUSTER_SMBD_PID_$1=$!"
}

# Waits until CONDITION ARGS succeeds, at most SECONDS; fails with a line otherwise, and at once
# when the condition returns 2 (it can no longer come true).
cluster_wait_for() {  # SECONDS WHAT CONDITION ARGS...
  local deadline=$(($(date +%s) + $1)) what=$2
  shift 2
  local status
  while true; do
    "$@"
    status=$?
    [ "$status" -eq 0 ] && return 0
    if [ "$status" -eq 2 ]; then
      cluster_log "gave up waiting for $what"
      return 1
    fi
    if [ "$(date +%s)" -ge "$deadline" ]; then
      cluster_log "gave up waiting for $what"
      return 1
    fi
    sleep 0.2
  done
}

cluster_start() {
  local start n
  start=$(_cluster_now_ms)
  trap cluster_teardown EXIT
  trap 'exit 130' INT TERM HUP
  CLUSTER_DIR=$(mktemp -d "/tmp/kvcluster.$CLUSTER_ID.XXXXXX") || return 1
  chmod 755 "$CLUSTER_DIR"
  mkdir -m 1777 "$CLUSTER_DIR/share"
  _cluster_network || return 1
  for n in 0 1 2; do _cluster_configure_node "$n" || return 1; done
  for n in 0 1 2; do cluster_start_ctdbd "$n"; done
  if ! cluster_wait_for "$CLUSTER_WAIT" "a healthy cluster" cluster_healthy 0; then
    cluster_ctdb 0 status >&2
    return 1
  fi
  for n in 0 1 2; do cluster_start_smbd "$n"; done
  local var
  for n in 0 1 2; do
    cluster_wait_for "$CLUSTER_WAIT" "smbd of node $n" _cluster_smbd_listens "$n" && continue
    # An smbd that ended as it started (seen once in tens of starts, while CTDB settles; its
    # lines are above) is started once more.
    var="CLUSTER_SMBD_PID_$n"
    kill -0 "${!var}" 2>/dev/null && return 1
    cluster_log "starting smbd of node $n once more"
    cluster_start_smbd "$n"
    cluster_wait_for "$CLUSTER_WAIT" "smbd of node $n" _cluster_smbd_listens "$n" || return 1
  done
  cluster_add_user "$CLUSTER_USER" "$CLUSTER_PASSWORD" || return 1
  # Settled: every node OK and no recovery running, now that the smbd have attached their
  # databases; a check made during a recovery could rightly not answer.
  cluster_wait_for "$CLUSTER_WAIT" "a settled cluster" cluster_settled 0 || return 1
  CLUSTER_START_MS=$(($(_cluster_now_ms) - start))
}

# A user of this machine and of Samba: made on node 0 only, known on every node through the
# clustered password database. Removed at teardown.
cluster_add_user() {  # NAME PASSWORD
  if id "$1" >/dev/null 2>&1; then
    cluster_log "the user $1 is already there"
    return 1
  fi
  useradd -M -N -g nogroup -s /usr/sbin/nologin -d /nonexistent "$1" || return 1
  _cluster_users+=("$1")
  printf '%s\n%s\n' "$2" "$2" |
    cluster_in_node 0 timeout 20 smbpasswd -c "$(cluster_node_conf 0)" -s -a "$1" >/dev/null
}

# ---- clients

# Logs USER (the run's user unless given) in from client C (c1, c2) to node N's share and keeps
# the session open: smbclient reads its commands from a FIFO that this shell holds open. Sets
# CLUSTER_CLIENT_PID; the caller waits for the session (cluster_wait_session).
cluster_client_open() {  # C N [SHARE [USER PASSWORD]]
  local client=$1 node=$2 share=${3:-work} user=${4:-$CLUSTER_USER} password=${5:-$CLUSTER_PASSWORD}
  local fifo="$CLUSTER_DIR/fifo.$client.$node.$RANDOM" fd
  mkfifo "$fifo"
  ip netns exec "$(cluster_ns "$client")" timeout 600 \
    smbclient "//$(cluster_node_addr "$node")/$share" -U "$user%$password" -m SMB3 \
    <"$fifo" >>"$CLUSTER_DIR/client.$client.log" 2>&1 &
  CLUSTER_CLIENT_PID=$!
  # Held open for writing for as long as this shell runs, so smbclient never reads the end.
  exec {fd}>"$fifo"
  _cluster_fifo_fds+=("$fd")
  CLUSTER_CLIENT_FD=$fd
}
_cluster_fifo_fds=()

# Gives an open client (its CLUSTER_CLIENT_FD) one more command; fails when it has ended. The
# write is made in a subshell, so that a client gone meanwhile cannot end this shell by SIGPIPE.
cluster_client_send() {  # FD COMMAND
  (printf '%s\n' "$2" >&"$1") 2>/dev/null
}

# Whether an open client (its CLUSTER_CLIENT_FD) has its share: it makes the folder NAME there,
# which then appears in the share's folder (smbclient writes its answers only at its end).
cluster_client_works() {  # FD NAME
  cluster_client_send "$1" "mkdir $2" &&
    cluster_wait_for 10 "the folder $2 of a client" test -d "$CLUSTER_DIR/share/$2"
}

# One command from client C to node N's share as the run's user; prints smbclient's output, and
# its status is smbclient's.
cluster_client_once() {  # C N SHARE COMMAND
  ip netns exec "$(cluster_ns "$1")" timeout 30 smbclient "//$(cluster_node_addr "$2")/$3" \
    -U "$CLUSTER_USER%$CLUSTER_PASSWORD" -m SMB3 -c "$4" </dev/null 2>&1
}

# The number of USER's sessions from client C in node N's smbstatus list.
cluster_session_count() {  # N C [USER]
  cluster_smbstatus "$1" --json 2>/dev/null |
    jq --arg a "$(cluster_client_addr "$2")" --arg u "${3:-$CLUSTER_USER}" \
      '[.sessions[]? | select(.remote_machine == $a and .username == $u)] | length'
}

cluster_has_session() {  # N C [USER]
  [ "$(cluster_session_count "$@")" -gt 0 ] 2>/dev/null
}

cluster_wait_session() {  # N C [USER]
  cluster_wait_for 20 "a session from $2 in node $1's list" cluster_has_session "$@"
}

cluster_wait_no_session() {  # N C [USER]
  cluster_wait_for 20 "the session from $2 to leave node $1's list" _cluster_no_session "$@"
}
_cluster_no_session() { ! cluster_has_session "$@"; }

# ---- stopping

# Every pid that is still alive of those given.
_cluster_alive() {  # PID...
  local pid
  for pid in "$@"; do kill -0 "$pid" 2>/dev/null && echo "$pid"; done
}

# Ends the processes given, all at once and by pid: TERM, then KILL to those still there after
# SECONDS (polled every 50 ms).
_cluster_end_pids() {  # SECONDS PID...
  local limit=$(($1 * 20)) i pids
  shift
  [ $# -eq 0 ] && return 0
  kill -TERM "$@" 2>/dev/null
  for ((i = 0; i < limit; i++)); do
    pids=$(_cluster_alive "$@")
    [ -z "$pids" ] && return 0
    sleep 0.05
  done
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null
  return 0
}

# Ends one process and waits for it: TERM, then KILL after 5 s.
cluster_stop_pid() {  # PID
  _cluster_end_pids 5 "$1"
  wait "$1" 2>/dev/null
  return 0
}

# The pids of every process left in the run's namespaces: only this run starts anything there.
_cluster_leftovers() {
  local ns
  for ns in "${_cluster_namespaces[@]}"; do ip netns pids "$ns" 2>/dev/null; done
}

# What is left of a daemon of node N that had the pid PID: its helpers and children, which are
# in its session (every daemon starts a session of its own) and in the node's namespace. Both
# are asked, since a session's number may be taken again once all of its processes have ended.
_cluster_daemon_leftovers() {  # N PID
  comm -12 <(ps -o pid= -s "$2" 2>/dev/null | tr -d ' ' | sort) \
    <(ip netns pids "$(cluster_ns "$1")" 2>/dev/null | sort)
}

# Stops smbd or ctdbd of node N, and everything it started.
_cluster_stop_daemon() {  # N VARIABLE
  local pid=${!2:-}
  [ -z "$pid" ] && return 0
  cluster_stop_pid "$pid"
  # shellcheck disable=SC2046
  _cluster_end_pids 2 $(_cluster_daemon_leftovers "$1" "$pid")
  eval "$2="
}
cluster_stop_smbd() { _cluster_stop_daemon "$1" "CLUSTER_SMBD_PID_$1"; }
cluster_stop_ctdbd() { _cluster_stop_daemon "$1" "CLUSTER_CTDBD_PID_$1"; }

cluster_teardown() {
  local status=$? start ns link n fd user var daemons=()
  [ "$_cluster_torn_down" -eq 1 ] && return "$status"
  _cluster_torn_down=1
  start=$(_cluster_now_ms)
  # The clients read the end of their commands and log off.
  for fd in "${_cluster_fifo_fds[@]}"; do exec {fd}>&-; done
  for n in 0 1 2; do
    for var in "CLUSTER_SMBD_PID_$n" "CLUSTER_CTDBD_PID_$n"; do
      [ -n "${!var:-}" ] && daemons+=("${!var}")
    done
  done
  _cluster_end_pids 5 "${daemons[@]}"
  # shellcheck disable=SC2046
  _cluster_end_pids 2 $(_cluster_leftovers | sort -u)
  wait 2>/dev/null
  for ns in "${_cluster_namespaces[@]}"; do ip netns delete "$ns" 2>/dev/null; done
  for link in "${_cluster_links[@]}"; do ip link delete "$link" 2>/dev/null; done
  for user in "${_cluster_users[@]}"; do userdel "$user" 2>/dev/null; done
  if [ -n "$CLUSTER_DIR" ] && [ -d "$CLUSTER_DIR" ]; then
    if [ "$status" -ne 0 ] && [ -n "${CLUSTER_KEEP_LOGS:-}" ]; then
      for n in 0 1 2; do
        mkdir -p "$CLUSTER_KEEP_LOGS/node$n"
        cp "$CLUSTER_DIR/node$n/log/"* "$CLUSTER_KEEP_LOGS/node$n/" 2>/dev/null
      done
    fi
    rm -rf "$CLUSTER_DIR"
  fi
  CLUSTER_TEARDOWN_MS=$(($(_cluster_now_ms) - start))
  cluster_log "stopped and removed in $CLUSTER_TEARDOWN_MS ms"
  return "$status"
}

# Node N's ctdbd sees node PNN as disconnected.
cluster_sees_disconnected() {  # N PNN
  cluster_ctdb "$1" -X nodestatus "$2" 2>/dev/null |
    awk -F'|' 'NR == 2 { found = ($4 == 1) } END { exit !found }'
}
