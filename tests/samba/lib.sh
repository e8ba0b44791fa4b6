# Helpers of the tests with a real Samba server, sourced by each tests/samba/*_test.sh after
# tests/e2e/lib.sh: a private smbd in a network namespace of its own, client machines in
# namespaces of their own on a bridge that the test makes, users made for the run, and clients
# that keep a session open until they are told to end. Everything this file starts or makes is
# stopped or removed at the end, by its pid or its name, also when a test fails.
#
# The server namespace holds the bridge and smbd (port 445, on the bridge and on loopback); client
# n lives in its own namespace with the addresses 10.77.0.(10+n) and fd77::(10+n). The names of the
# namespaces and users carry this run's pid and a random number, so that runs at the same time
# never meet; the interfaces live inside the namespaces, where no other run sees them.
#
#   samba_require          skip (77) unless root, Samba's programs and namespaces are there
#   SAMBA_AS_SYSTEM=1      (set before samba_start) smbd reads the configuration as the system's
#                          /etc/samba/smb.conf, mounted over it in a mount namespace of its own
#   SAMBA_SYSLOG=1         (with SAMBA_AS_SYSTEM=1) smbd and its hooks see a /dev of their own,
#                          whose log socket is read by a receiver of the test: each message a
#                          line of $SAMBA_SYSLOG_FILE
#   samba_start [LINES]    make the server, its configuration (extra [global] lines given as one
#                          argument), the users' database, and start smbd
#   samba_user NAME        make a user NAME$SAMBA_RUN with the password of every test user
#   samba_machine N        make client machine N
#   samba_connect N USER SHARE [ADDRESS]   a client on machine N that logs USER on to SHARE and
#                          stays (its pid in $client), once it has the share; false when it was
#                          refused. ADDRESS: the server's address to use
#   samba_end PID          end a client as a user would (exit), and wait for it
#   samba_client_works PID NAME   whether the client can still make a folder on its share
#   samba_wait_sessions COUNT   wait until smbstatus lists COUNT sessions
#   samba_stop             stop smbd (SIGTERM, waiting for it) and what it started in its namespace

SAMBA_RUN=$$$RANDOM
SAMBA_PASSWORD=Kel-$RANDOM-pw
SAMBA_DIR=$WORK/samba
SAMBA_CONF=$SAMBA_DIR/smb.conf
SAMBA_NET=ks$SAMBA_RUN
SAMBA_SERVER_NS=${SAMBA_NET}s
SAMBA_IPV4=10.77.0.1
SAMBA_IPV6=fd77::1
SAMBA_SYSLOG_FILE=$SAMBA_DIR/syslog.txt
samba_namespaces=()
samba_users=()
samba_clients=()
samba_smbd=""
samba_syslog=""

samba_cleanup() {
  local pid
  for pid in "${samba_clients[@]}"; do
    kill -9 "$pid" 2>/dev/null
  done
  for pid in "${samba_clients[@]}"; do
    wait "$pid" 2>/dev/null
  done
  samba_stop
  if [ -n "$samba_syslog" ]; then
    kill "$samba_syslog" 2>/dev/null
    wait "$samba_syslog" 2>/dev/null
  fi
  local ns user
  for ns in "${samba_namespaces[@]}"; do
    ip netns del "$ns" 2>/dev/null
  done
  for user in "${samba_users[@]}"; do
    userdel "$user" 2>/dev/null
    # A group of the same name, made with the user, goes with it; one left behind is removed.
    getent group "$user" >/dev/null && groupdel "$user" 2>/dev/null
  done
  rm -rf "$WORK"
}
trap samba_cleanup EXIT

samba_skip() {
  echo "$*: skipped"
  exit 77
}

samba_require() {
  [ "$(id -u)" -eq 0 ] || samba_skip "the tests with a real Samba server run as root"
  local tool
  for tool in smbd smbstatus smbclient smbpasswd ip useradd userdel runuser jq; do
    command -v "$tool" >/dev/null 2>&1 || samba_skip "$tool is not installed"
  done
  local probe=${SAMBA_NET}p
  if ! ip netns add "$probe" 2>/dev/null; then
    samba_skip "a network namespace cannot be made here (ip netns add)"
  fi
  if ! ip -n "$probe" link add kbr type bridge 2>/dev/null; then
    ip netns del "$probe"
    samba_skip "a bridge cannot be made in a network namespace here"
  fi
  ip netns del "$probe"
  if [ "${SAMBA_AS_SYSTEM:-0}" = 1 ] &&
    { [ ! -f /etc/samba/smb.conf ] || ! unshare -m true 2>/dev/null; }; then
    samba_skip "/etc/samba/smb.conf cannot be replaced in a mount namespace of smbd's own"
  fi
}

# The configuration of the private server, with extra [global] lines in $1. Its interfaces are
# given by address: every Samba program that reads it (smbstatus, smbpasswd, a hook) takes a
# name it does not see as an interface for a host name, and outside the server's namespace
# there is no br0, so each would ask DNS for "br0" (now and then a 5 s wait for an answer).
samba_write_conf() {
  cat >"$SAMBA_CONF" <<EOF
[global]
  server role = standalone server
  netbios name = KELVORANTEST
  workgroup = KELVORAN
  disable netbios = yes
  smb ports = 445
  interfaces = lo $SAMBA_IPV4/24 $SAMBA_IPV6/64
  bind interfaces only = yes
  private dir = $SAMBA_DIR/private
  lock directory = $SAMBA_DIR/lock
  state directory = $SAMBA_DIR/state
  cache directory = $SAMBA_DIR/cache
  pid directory = $SAMBA_DIR/pid
  ncalrpc dir = $SAMBA_DIR/ncalrpc
  winbindd socket directory = $SAMBA_DIR/winbindd
  usershare path =
  log file = $SAMBA_DIR/log/smbd.log
  log level = 1
  passdb backend = tdbsam:$SAMBA_DIR/private/passdb.tdb
  map to guest = never
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  server min protocol = SMB2_02
${1:-}
[home]
  path = $SAMBA_DIR/shares/home
  read only = no
[projects]
  path = $SAMBA_DIR/shares/projects
  read only = no
[archive]
  path = $SAMBA_DIR/shares/archive
  read only = no
EOF
}

samba_start() {
  mkdir -p "$SAMBA_DIR"/{private,lock,state,cache,pid,ncalrpc,winbindd,log} \
    "$SAMBA_DIR"/shares/{home,projects,archive}
  # The users reach their shares' folders.
  chmod 755 "$WORK" "$SAMBA_DIR" "$SAMBA_DIR/shares"
  chmod 1777 "$SAMBA_DIR"/shares/*
  samba_write_conf "${1:-}"
  ip netns add "$SAMBA_SERVER_NS" || fail "cannot make the server's namespace"
  samba_namespaces+=("$SAMBA_SERVER_NS")
  local ns=(ip -n "$SAMBA_SERVER_NS")
  "${ns[@]}" link set lo up
  "${ns[@]}" link add br0 type bridge
  "${ns[@]}" addr add "$SAMBA_IPV4/24" dev br0
  "${ns[@]}" addr add "$SAMBA_IPV6/64" dev br0 nodad
  "${ns[@]}" link set br0 up
  samba_start_smbd
}

# smbd in the foreground, as systemd runs it, in the server's namespace and in a session of its
# own: when it ends, smbd signals its whole process group, which must not be the test's. Neither
# ip netns exec, unshare nor setsid (in a process that leads no group) forks, so $! is smbd's
# own pid. With SAMBA_AS_SYSTEM=1 the configuration is the system's own file name: in a mount
# namespace of smbd's own, the private configuration is mounted over /etc/samba/smb.conf, and
# smbd (and every hook it runs) reads it without being told.
samba_start_smbd() {
  if [ "${SAMBA_SYSLOG:-0}" = 1 ] && [ -z "$samba_syslog" ]; then
    samba_start_syslog
  fi
  if [ "${SAMBA_SYSLOG:-0}" = 1 ]; then
    # A /dev of smbd's own: a tmpfs with the devices smbd and its hooks use, and /dev/log the
    # receiver's socket. The system's /dev stays reachable under the server's folder.
    ip netns exec "$SAMBA_SERVER_NS" unshare -m --propagation private sh -c '
      set -e
      mkdir -p "$2/realdev"
      mount --rbind /dev "$2/realdev"
      mount -t tmpfs -o mode=0755 kelvorandev /dev
      for d in null zero full random urandom tty; do
        touch "/dev/$d"
        mount --bind "$2/realdev/$d" "/dev/$d"
      done
      mkdir /dev/pts /dev/shm
      mount --rbind "$2/realdev/pts" /dev/pts
      mount --rbind "$2/realdev/shm" /dev/shm
      ln -s /proc/self/fd /dev/fd
      touch /dev/log
      mount --bind "$2/log.sock" /dev/log
      mount --bind "$1" /etc/samba/smb.conf
      exec setsid smbd --foreground --no-process-group' \
      sh "$SAMBA_CONF" "$SAMBA_DIR" </dev/null >>"$SAMBA_DIR/log/smbd.out" 2>&1 &
  elif [ "${SAMBA_AS_SYSTEM:-0}" = 1 ]; then
    ip netns exec "$SAMBA_SERVER_NS" unshare -m --propagation private sh -c \
      'mount --bind "$1" /etc/samba/smb.conf && exec setsid smbd --foreground --no-process-group' \
      sh "$SAMBA_CONF" </dev/null >>"$SAMBA_DIR/log/smbd.out" 2>&1 &
  else
    ip netns exec "$SAMBA_SERVER_NS" setsid smbd --foreground --no-process-group \
      -s "$SAMBA_CONF" </dev/null >>"$SAMBA_DIR/log/smbd.out" 2>&1 &
  fi
  samba_smbd=$!
  local tries
  for tries in $(seq 100); do
    if ip netns exec "$SAMBA_SERVER_NS" bash -c "exec 3<>/dev/tcp/$SAMBA_IPV4/445" 2>/dev/null; then
      return 0
    fi
    kill -0 "$samba_smbd" 2>/dev/null || break
    sleep 0.1
  done
  cat "$SAMBA_DIR/log/smbd.out" >&2
  fail "smbd did not start"
  exit 1
}

# The receiver of the log socket: every datagram (one syslog message) as a line of the file.
samba_start_syslog() {
  /usr/bin/python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o666)
out = open(sys.argv[2], "ab", 0)
open(sys.argv[1] + ".ready", "w").close()
while True:
    out.write(s.recv(65536).rstrip(b"\n") + b"\n")
' "$SAMBA_DIR/log.sock" "$SAMBA_SYSLOG_FILE" </dev/null 2>>"$SAMBA_DIR/log/syslog.err" &
  samba_syslog=$!
  local tries
  for tries in $(seq 100); do
    [ -e "$SAMBA_DIR/log.sock.ready" ] && return 0
    sleep 0.05
  done
  fail "the log socket's receiver did not start"
}

samba_stop() {
  local tries left
  if [ -n "$samba_smbd" ]; then
    kill "$samba_smbd" 2>/dev/null
    for tries in $(seq 50); do
      kill -0 "$samba_smbd" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$samba_smbd" 2>/dev/null
    wait "$samba_smbd" 2>/dev/null
    samba_smbd=""
  fi
  # smbd starts samba-dcerpcd and its rpcd_* workers on demand (a client's IPC$), in a session
  # of their own that outlives smbd; every process left in the server's network namespace is
  # one of this server's.
  left=$(ip netns pids "$SAMBA_SERVER_NS" 2>/dev/null)
  [ -n "$left" ] || return 0
  kill $left 2>/dev/null
  for tries in $(seq 50); do
    [ -z "$(ip netns pids "$SAMBA_SERVER_NS" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  left=$(ip netns pids "$SAMBA_SERVER_NS" 2>/dev/null)
  [ -z "$left" ] || kill -9 $left 2>/dev/null
}

samba_user() {
  local name=$1$SAMBA_RUN
  useradd --badname -M -N -s /usr/sbin/nologin "$name" || fail "cannot make the user $name"
  samba_users+=("$name")
  printf '%s\n%s\n' "$SAMBA_PASSWORD" "$SAMBA_PASSWORD" |
    smbpasswd -c "$SAMBA_CONF" -s -a "$name" >/dev/null || fail "cannot add $name to Samba"
}

samba_machine() {
  local n=$1 ns=${SAMBA_NET}c$1
  ip netns add "$ns" || fail "cannot make the namespace of machine $n"
  samba_namespaces+=("$ns")
  ip -n "$ns" link set lo up
  ip -n "$SAMBA_SERVER_NS" link add "v$n" type veth peer name eth0 netns "$ns"
  ip -n "$SAMBA_SERVER_NS" link set "v$n" master br0 up
  ip -n "$ns" addr add "10.77.0.$((10 + n))/24" dev eth0
  ip -n "$ns" addr add "fd77::$((10 + n))/64" dev eth0 nodad
  ip -n "$ns" link set eth0 up
}

# The address of machine N: samba_address N [6]
samba_address() {
  if [ "${2:-4}" = 6 ]; then echo "fd77::$((10 + $1))"; else echo "10.77.0.$((10 + $1))"; fi
}

samba_client_count=0
# Starts the client and waits until it has its share: it makes a folder there (smbclient writes
# its answers only when it ends, so the folder is the sign). False, with the client ended, when
# it is refused or gives up ($client_output then holds what it said).
samba_connect() {
  local n=$1 user=$2 share=$3 address=${4:-$SAMBA_IPV4}
  samba_client_count=$((samba_client_count + 1))
  local fifo=$SAMBA_DIR/client$samba_client_count
  mkfifo "$fifo"
  # The client reads its commands from the FIFO, opened for reading and writing so that it never
  # sees an end until it is told to exit.
  exec {samba_fd}<>"$fifo"
  ip netns exec "${SAMBA_NET}c$n" smbclient "//kelvorantest/$share" -I "$address" \
    -U "$user%$SAMBA_PASSWORD" <&$samba_fd >"$fifo.out" 2>&1 &
  client=$!
  exec {samba_fd}>&-
  client_output=$fifo.out
  samba_clients+=("$client")
  eval "samba_fifo_$client=$fifo"
  if samba_client_works "$client" "connected$samba_client_count"; then
    return 0
  fi
  kill -9 "$client" 2>/dev/null
  wait "$client" 2>/dev/null
  return 1
}

samba_end() {
  local pid=$1 fifo_var=samba_fifo_$1
  kill -0 "$pid" 2>/dev/null && echo exit >"${!fifo_var}"
  wait "$pid" 2>/dev/null
}

# Whether client PID still uses its share: it makes the folder NAME there, which then appears
# in one of the shares' folders.
samba_client_works() {  # PID NAME
  local pid=$1 name=$2 fifo_var=samba_fifo_$1
  kill -0 "$pid" 2>/dev/null || return 1
  echo "mkdir $name" >"${!fifo_var}"
  local tries
  for tries in $(seq 100); do
    compgen -G "$SAMBA_DIR/shares/*/$name" >/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# The number of sessions smbstatus lists now: the rows of its text listing (its JSON grows in
# time and memory faster than the sessions, 3 s and 3 GB for 8,000).
samba_sessions_now() {
  smbstatus -s "$SAMBA_CONF" -p -n 2>/dev/null | grep -cE '^[0-9]+(:[0-9]+)? '
}

samba_wait_sessions() {
  local count=$1 tries
  for tries in $(seq 100); do
    [ "$(samba_sessions_now)" = "$count" ] && return 0
    sleep 0.1
  done
  fail "smbstatus lists $(samba_sessions_now) sessions, not $count"
  smbstatus -s "$SAMBA_CONF" >&2
  return 1
}
